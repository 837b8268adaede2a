#pragma once
// The memory tables as Qt models: every cell is read from the slave memory when the view
// asks for it, so no item exists per cell. Rows are the memory's rows (model row r is
// 1-based row r + 1), columns are its column enums. An edit commits through setData, which
// stores it through the table's editor rules and tells the views at once; writes from
// masters and the script reach the views through Refresh, which the window's timer calls
// with the rows the memory's change tracking names. The register table's computed views
// follow its file columns (see ValueViews.h); the "No" column shows each fill number in
// the window's address base.
#include "emulator/core/memory/AddressBase.h"
#include "emulator/core/memory/SlaveMemory.h"
#include "emulator/gui/CellEditRules.h"
#include "modbus/wire/AccessMap.h"

#include <QAbstractTableModel>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class TMemoryGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    /// Commits the text typed into an editable cell (EditRole). A text the cell does not
    /// take is reported and stays shown as typed; returns whether it was stored.
    bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;

    /// Sets the header captions again (translated), as Open does.
    void SetCaptions(const std::vector<std::string>& Captions);
    /// Rows (1-based, ascending) changed; everything when Reshaped.
    void Refresh(const std::vector<int32_t>& Rows, bool Reshaped);
    /// Shows the "No" column in Base from now on.
    void SetAddressBase(TAddressBase Base);
    /// The model row that Text reaches in the address base; none for a text not in its
    /// form or beyond the Rows first rows.
    std::optional<int> RowOfAddress(const std::string& Text, int Rows) const;
    /// The gaps and read-only ranges masters meet in this table: their rows show greyed,
    /// with a tooltip. Rules outlives the model; none shows no marks.
    void SetAccessRules(const TAccessRules* Rules) { Access = Rules; }
    /// The text that marks a row (1-based) as generated, empty for the others: shown as a
    /// tint and a tip on its "No" cell.
    void SetRowMark(std::function<std::string(int32_t Row)> Mark);
    /// The marks changed: every row's "No" cell is drawn anew.
    void MarksChanged();

protected:
    TMemoryGridModel(
        TSlaveMemory& Memory, TCellEditRules& Rules, int Columns, std::vector<std::string> Captions, QObject* Parent);
    virtual int32_t MemoryRows() const = 0;
    virtual std::string Cell(int32_t Row, int Col) const = 0;
    virtual bool Editable(int Col) const = 0;
    /// How many rows before a row show a part of it (the wide views).
    virtual int RowsReadingAhead() const = 0;
    /// Address of model row Row in the address base.
    virtual std::string AddressOf(int Row, TAddressBase Base) const = 0;
    /// The model row that Text names in Base, before any bound.
    virtual std::optional<int> RowNamed(const std::string& Text, TAddressBase Base) const = 0;

    TSlaveMemory& Memory;

private:
    TCellEditRules& Rules;
    const int Columns;
    std::vector<std::string> Captions;
    std::function<std::string(int32_t Row)> RowMark;
    int ShownRows = 0;
    TAddressBase Base = TAddressBase::Zero;
    const TAccessRules* Access = nullptr;
};

/// The register table's captions: its file columns', then its computed views'.
std::vector<std::string> RegisterGridCaptions();

/// The register table `RegistersWordSGrid`: the columns of TRegisterColumn, then the views.
class TRegisterGridModel : public TMemoryGridModel {
    Q_OBJECT
public:
    TRegisterGridModel(TSlaveMemory& Memory, TCellEditRules& Rules, QObject* Parent = nullptr);

protected:
    int32_t MemoryRows() const override;
    std::string Cell(int32_t Row, int Col) const override;
    bool Editable(int Col) const override;
    int RowsReadingAhead() const override;
    std::string AddressOf(int Row, TAddressBase Base) const override;
    std::optional<int> RowNamed(const std::string& Text, TAddressBase Base) const override;
};

/// The bit table `BitsSGrid`: the columns of TBitColumn.
class TBitGridModel : public TMemoryGridModel {
    Q_OBJECT
public:
    TBitGridModel(TSlaveMemory& Memory, TCellEditRules& Rules, QObject* Parent = nullptr);

protected:
    int32_t MemoryRows() const override;
    std::string Cell(int32_t Row, int Col) const override;
    bool Editable(int Col) const override;
    int RowsReadingAhead() const override;
    std::string AddressOf(int Row, TAddressBase Base) const override;
    std::optional<int> RowNamed(const std::string& Text, TAddressBase Base) const override;
};
