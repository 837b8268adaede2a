#include "emulator/gui/MemoryGridModel.h"

#include "common/base/Errors.h"
#include "common/qt/ErrorReport.h"
#include "common/qt/QtText.h"
#include "emulator/core/memory/AddressNotation.h"
#include "emulator/core/memory/ValueViews.h"
#include "emulator/core/project/EmulatorProject.h"

#include <QColor>
#include <QFont>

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
    // The table is flat, so a valid parent, which is a cell, has no children.
    return Parent.isValid() ? 0 : ShownRows;
}

int TMemoryGridModel::columnCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : Columns;
}

QVariant TMemoryGridModel::data(const QModelIndex& Index, int Role) const
{
    if (Index.isValid() && Index.column() == 0 && RowMark && (Role == Qt::BackgroundRole || Role == Qt::ToolTipRole)) {
        // A generated row's mark goes before a map's: the map's rule still greys its other cells.
        if (const std::string mark = RowMark(Index.row() + 1); !mark.empty())
            return Role == Qt::ToolTipRole ? QVariant(QText(mark)) : QVariant(QColor(255, 224, 130));
    }
    if (!Index.isValid())
        return {};
    if (Role == Qt::DisplayRole || Role == Qt::EditRole) {
        std::string text = Cell(Index.row() + 1, Index.column());
        // A fill number shows as the address; the editor gets the text as stored.
        if (Role == Qt::DisplayRole && Index.column() == 0 && Base != TAddressBase::Zero
            && text == std::to_string(Index.row()))
            text = AddressOf(Index.row(), Base);
        return QText(text);
    }
    if (!Access || Access->Empty())
        return {};
    // Row r holds address r - 1. The window and the script still write such rows.
    const auto address = static_cast<uint32_t>(Index.row());
    const bool gap = Access->Gaps.Holds(address);
    if (!gap && !Access->ReadOnly.Holds(address))
        return {};
    // A gap is greyed out; a read-only row greyed and in italics.
    switch (Role) {
    case Qt::ForegroundRole:
        return QColor(gap ? Qt::gray : Qt::darkGray);
    case Qt::FontRole:
        if (gap)
            return {};
        {
            QFont font;
            font.setItalic(true);
            return font;
        }
    case Qt::ToolTipRole:
        return gap ? QTr("Gap: masters reaching this address get exception 2")
                   : QTr("Read-only: masters writing this address get exception 2");
    default:
        return {};
    }
}

QVariant TMemoryGridModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Role != Qt::DisplayRole)
        return {};
    // Row headers count from 0, one less than the row number passed to Cell.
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
    // A register's value shows in the rows before too (their "DWord", "Float" and wide
    // views), and the wide views write the rows after.
    const int reach = std::max(RowsReadingAhead(), 1);
    const int first = std::max(Index.row() - reach, 0);
    const int last = std::min(Index.row() + reach, ShownRows - 1);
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
    const int reach = RowsReadingAhead();
    for (const int32_t row : Rows) {
        if (row < 1 || row > rows)
            continue;
        const int first = std::max(row - 1 - reach, 0);
        if (!runs.empty() && first <= runs.back().second + 1)
            runs.back().second = row - 1;
        else
            runs.emplace_back(first, row - 1);
    }
    if (runs.size() > MaxRuns)
        runs = { { runs.front().first, runs.back().second } };
    for (const auto& [first, last] : runs)
        emit dataChanged(index(first, 0), index(last, Columns - 1), { Qt::DisplayRole, Qt::EditRole });
}

void TMemoryGridModel::SetAddressBase(TAddressBase NewBase)
{
    Base = NewBase;
    if (ShownRows > 0)
        emit dataChanged(index(0, 0), index(ShownRows - 1, 0), { Qt::DisplayRole });
}

std::optional<int> TMemoryGridModel::RowOfAddress(const std::string& Text, int Rows) const
{
    const auto row = RowNamed(Text, Base);
    if (!row || *row >= Rows)
        return std::nullopt;
    return row;
}

std::vector<std::string> RegisterGridCaptions()
{
    std::vector<std::string> captions = RegisterCaptions();
    for (int i = 0; i < ValueViewCount; ++i)
        captions.push_back(ValueViewCaption(static_cast<TValueView>(i)));
    return captions;
}

TRegisterGridModel::TRegisterGridModel(TSlaveMemory& Memory, TCellEditRules& Rules, QObject* Parent)
    : TMemoryGridModel(Memory, Rules, RegisterGridColumns, RegisterGridCaptions(), Parent)
{
    Refresh({}, true);
}

int32_t TRegisterGridModel::MemoryRows() const
{
    return Memory.RegisterRowCount();
}

std::string TRegisterGridModel::Cell(int32_t Row, int Col) const
{
    const auto view = ColumnView(Col);
    if (!view)
        return Memory.RegisterCell(Row, static_cast<TRegisterColumn>(Col));
    try {
        return ValueViewText(*view, ViewBits(Memory, Row, *view));
    } catch (const EConvertError&) {
        return {}; // a register whose stored text is no number
    }
}

bool TRegisterGridModel::Editable(int) const
{
    return true;
}

int TRegisterGridModel::RowsReadingAhead() const
{
    return 3;
}

std::string TRegisterGridModel::AddressOf(int Row, TAddressBase Base) const
{
    return AddressText(Base, TMemoryTable::HoldingRegisters, Row);
}

std::optional<int> TRegisterGridModel::RowNamed(const std::string& Text, TAddressBase Base) const
{
    return AddressFromText(Base, TMemoryTable::HoldingRegisters, Text);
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

int TBitGridModel::RowsReadingAhead() const
{
    return 0;
}

std::string TBitGridModel::AddressOf(int Row, TAddressBase Base) const
{
    return AddressText(Base, TMemoryTable::Coils, Row);
}

std::optional<int> TBitGridModel::RowNamed(const std::string& Text, TAddressBase Base) const
{
    return AddressFromText(Base, TMemoryTable::Coils, Text);
}
