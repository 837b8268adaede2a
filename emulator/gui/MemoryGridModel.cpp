#include "emulator/gui/MemoryGridModel.h"

#include "common/qt/ErrorReport.h"
#include "common/qt/QtText.h"
#include "emulator/core/project/EmulatorProject.h"

#include <QColor>

#include <algorithm>
#include <exception>

TMemoryGridModel::TMemoryGridModel(
    TSlaveMemory& Memory, TCellEditRules& Rules, int Columns, std::vector<std::string> Captions, QObject* Parent)
    : QAbstractTableModel(Parent)
    , Memory(Memory)
    , Rules(Rules)
    , Columns(Columns)
    , Captions(std::move(Captions))
{
}

int TMemoryGridModel::rowCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : ShownRows;
}

int TMemoryGridModel::columnCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : Columns;
}

QVariant TMemoryGridModel::data(const QModelIndex& Index, int Role) const
{
    if (Index.isValid() && Index.column() == 0 && RowMark && (Role == Qt::BackgroundRole || Role == Qt::ToolTipRole)) {
        const std::string mark = RowMark(Index.row() + 1);
        if (mark.empty())
            return {};
        return Role == Qt::ToolTipRole ? QVariant(QText(mark)) : QVariant(QColor(255, 224, 130));
    }
    if (!Index.isValid() || (Role != Qt::DisplayRole && Role != Qt::EditRole))
        return {};
    return QText(Cell(Index.row() + 1, Index.column()));
}

QVariant TMemoryGridModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Role != Qt::DisplayRole)
        return {};
    if (Orientation == Qt::Vertical)
        return Section;
    if (Section < 0 || static_cast<size_t>(Section) >= Captions.size())
        return {};
    return QText(Captions[static_cast<size_t>(Section)]);
}

Qt::ItemFlags TMemoryGridModel::flags(const QModelIndex& Index) const
{
    if (!Index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (Editable(Index.column()))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool TMemoryGridModel::setData(const QModelIndex& Index, const QVariant& Value, int Role)
{
    if (Role != Qt::EditRole || !(flags(Index) & Qt::ItemIsEditable))
        return false;
    bool stored = true;
    try {
        Rules.ExitCell(Index.row() + 1, Index.column(), Value.toString().toStdString());
    } catch (const std::exception& e) {
        stored = false;
        // Not from inside the view's editor bookkeeping: the report opens a dialog.
        QMetaObject::invokeMethod(
            this, [message = std::string(e.what())] { ShowErrorReport(message); }, Qt::QueuedConnection);
    }
    // A register's value shows in the row before too (its "DWord" and "Float"), and the
    // two-register views write the next row.
    const int first = std::max(Index.row() - 1, 0);
    const int last = std::min(Index.row() + 1, ShownRows - 1);
    emit dataChanged(index(first, 0), index(last, Columns - 1), { Qt::DisplayRole, Qt::EditRole });
    return stored;
}

void TMemoryGridModel::SetCaptions(const std::vector<std::string>& NewCaptions)
{
    Captions = NewCaptions;
    emit headerDataChanged(Qt::Horizontal, 0, Columns - 1);
}

void TMemoryGridModel::SetRowMark(std::function<std::string(int32_t Row)> Mark)
{
    RowMark = std::move(Mark);
    MarksChanged();
}

void TMemoryGridModel::MarksChanged()
{
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), { Qt::BackgroundRole, Qt::ToolTipRole });
}

void TMemoryGridModel::Refresh(const std::vector<int32_t>& Rows, bool Reshaped)
{
    const int rows = MemoryRows();
    if (Reshaped || rows != ShownRows) {
        beginResetModel();
        ShownRows = rows;
        endResetModel();
        return;
    }
    // One signal per run of adjacent rows; past a few runs one signal for the whole span,
    // which the view turns into a single repaint of what it shows, where a signal per run
    // would cost a repaint request each under a write storm.
    constexpr size_t MaxRuns = 16;
    std::vector<std::pair<int, int>> runs;
    for (const int32_t row : Rows) {
        if (row < 1 || row > rows)
            continue;
        if (!runs.empty() && runs.back().second + 1 == row - 1)
            runs.back().second = row - 1;
        else
            runs.emplace_back(row - 1, row - 1);
    }
    if (runs.size() > MaxRuns)
        runs = { { runs.front().first, runs.back().second } };
    for (const auto& [first, last] : runs)
        emit dataChanged(index(first, 0), index(last, Columns - 1), { Qt::DisplayRole, Qt::EditRole });
}

TRegisterGridModel::TRegisterGridModel(TSlaveMemory& Memory, TCellEditRules& Rules, QObject* Parent)
    : TMemoryGridModel(Memory, Rules, RegisterColCount, RegisterCaptions(), Parent)
{
    Refresh({}, true);
}

int32_t TRegisterGridModel::MemoryRows() const
{
    return Memory.RegisterRowCount();
}

std::string TRegisterGridModel::Cell(int32_t Row, int Col) const
{
    return Memory.RegisterCell(Row, static_cast<TRegisterColumn>(Col));
}

bool TRegisterGridModel::Editable(int Col) const
{
    return Col != ValueCol;
}

TBitGridModel::TBitGridModel(TSlaveMemory& Memory, TCellEditRules& Rules, QObject* Parent)
    : TMemoryGridModel(Memory, Rules, BitColCount, BitCaptions(), Parent)
{
    Refresh({}, true);
}

int32_t TBitGridModel::MemoryRows() const
{
    return Memory.BitRowCount();
}

std::string TBitGridModel::Cell(int32_t Row, int Col) const
{
    return Memory.BitCell(Row, static_cast<TBitColumn>(Col));
}

bool TBitGridModel::Editable(int) const
{
    return true;
}
