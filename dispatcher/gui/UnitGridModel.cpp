/*
 * The model keeps no copy of the rows: reads go to the unit table, and writes become edits of one
 * table row at a time. Changes to the set or order of rows end in a full reset, after which views
 * have lost their current cell and the caller must place it again. Attaching only switches whether
 * rows and titles are reported.
 */
#include "dispatcher/gui/UnitGridModel.h"

#include "common/qt/QtText.h"

TUnitGridModel::TUnitGridModel(TUnitTable& Table, QObject* Parent)
    : QAbstractTableModel(Parent)
    , Table(Table)
{
}

int TUnitGridModel::rowCount(const QModelIndex& Parent) const
{
    // A detached or closed table counts as zero rows, and data and setData rely on this count to
    // turn stale indexes away.
    if (Parent.isValid() || !IsAttached || !Table.IsOpen())
        return 0;
    return static_cast<int>(Table.RowCount());
}

int TUnitGridModel::columnCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : UnitColCount;
}

QVariant TUnitGridModel::data(const QModelIndex& Index, int Role) const
{
    if (!Index.isValid() || Index.row() >= rowCount())
        return {};
    const auto column = static_cast<TUnitColumn>(Index.column());
    const std::string text = Table.CellText(static_cast<size_t>(Index.row()), column);
    if (Role == Qt::DisplayRole)
        return QText(text);
    if (Role == Qt::EditRole) {
        if (column == ConfigFileCol)
            return QText(text);
        // An empty unit stays empty in the editor rather than becoming a number.
        const std::optional<int32_t> unit = ParseUnit(text);
        return unit ? QVariant(*unit) : QVariant();
    }
    return {};
}

bool TUnitGridModel::setData(const QModelIndex& Index, const QVariant& Value, int Role)
{
    if (Role != Qt::EditRole || !Index.isValid() || Index.row() >= rowCount())
        return false;
    const auto row = static_cast<size_t>(Index.row());
    const auto column = static_cast<TUnitColumn>(Index.column());
    // Both sides use the edit form, so unit 7 over 7, or empty over empty, succeeds without
    // starting an edit.
    if (data(Index, Qt::EditRole) == Value)
        return true;
    // The grid finishes the edit of a row before it lets another row be written.
    if (!Table.Editing())
        Table.Edit(row);
    else if (Table.EditRow() != row)
        return false;
    // An invalid value stands for no unit, which differs from the number 0 that toInt would make
    // of it.
    if (column == UnitCol)
        Table.SetUnit(Value.isValid() ? std::optional<int32_t>(Value.toInt()) : std::nullopt);
    else
        Table.SetConfigFile(Value.toString().toStdString());
    emit dataChanged(Index, Index);
    return true;
}

QVariant TUnitGridModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole || !IsAttached)
        return {};
    return Section == UnitCol ? QTr("Unit") : QTr("Configuration file");
}

Qt::ItemFlags TUnitGridModel::flags(const QModelIndex& Index) const
{
    return Index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable : Qt::NoItemFlags;
}

void TUnitGridModel::Attach()
{
    beginResetModel();
    IsAttached = true;
    endResetModel();
    // The columns exist even when detached; what changes is their titles, so the whole range from
    // the first to the last is announced.
    emit headerDataChanged(Qt::Horizontal, 0, UnitColCount - 1);
}

void TUnitGridModel::Detach()
{
    beginResetModel();
    IsAttached = false;
    endResetModel();
    emit headerDataChanged(Qt::Horizontal, 0, UnitColCount - 1);
}

void TUnitGridModel::Refresh()
{
    beginResetModel();
    endResetModel();
}

void TUnitGridModel::Insert(int Row)
{
    Table.Insert(static_cast<size_t>(Row));
    Refresh();
}

void TUnitGridModel::Delete(int Row)
{
    Table.Delete(static_cast<size_t>(Row));
    Refresh();
}

std::optional<int> TUnitGridModel::Post()
{
    if (!Table.Editing())
        return std::nullopt;
    // Sorting may move the row, so its new position is returned for the caller to find it again
    // after the reset.
    const size_t position = Table.Post();
    Refresh();
    return static_cast<int>(position);
}

bool TUnitGridModel::FinishEdit()
{
    if (!Table.Editing())
        return false;
    const bool posted = Table.FinishEdit();
    // A dropped edit needs the refresh too, because the cells shown were those of the edit.
    Refresh();
    return posted;
}
