#pragma once
// The unit table: which emulator project serves which Modbus unit, one row per emulator.
//
// The table holds the posted rows, always in ascending order of their unit, and at most
// one edit in progress (a row being changed, or a new row being inserted), which a grid
// shows in place but which counts only once posted. Sorting is stable, so rows with the
// same unit keep the order they had, and a row without a unit sorts before every number,
// as a grid sorting a column in ascending order puts its empty cells first. The table is
// closed (and holds nothing) until a project is created or opened.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

/// How many characters of a project path a row keeps.
constexpr size_t MaxConfigFileChars = 80;

/// The first MaxConfigFileChars characters of Path, never splitting a UTF-8 sequence.
std::string CutConfigFile(std::string_view Path);

/// A decimal integer with an optional sign that fits 32 bits; anything else is no unit.
std::optional<int32_t> ParseUnit(std::string_view Text);
/// The unit as decimal text; "" for none.
std::string UnitText(const std::optional<int32_t>& Unit);

struct TUnitRow {
    std::optional<int32_t> Unit; ///< the Modbus unit the row serves; none when empty
    std::string ConfigFile; ///< the emulator project started for it, at most 80 characters
    bool operator==(const TUnitRow&) const = default;
};

/// The grid's columns, in order.
enum TUnitColumn { UnitCol, ConfigFileCol, UnitColCount };

/// An edit of a closed table, or a row operation without a row to work on.
class ETableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TUnitTable {
public:
    /// Whether a project's table is open.
    bool IsOpen() const { return Opened; }
    /// Opens the table empty.
    void Open();
    /// Opens the table with Rows (paths cut), sorted.
    void Load(std::vector<TUnitRow> Rows);
    /// Drops every row and the edit in progress; the table is closed.
    void Close();

    /// The posted rows in table order.
    const std::vector<TUnitRow>& Rows() const { return Posted; }

    /// The rows a grid shows: the posted ones, and the new row while one is inserted.
    size_t RowCount() const;
    /// The text of a shown cell, the edit in progress included.
    std::string CellText(size_t Row, TUnitColumn Column) const;

    /// Starts a new, empty row shown at Position (at most RowCount); ends any other edit
    /// as FinishEdit does.
    void Insert(size_t Position);
    /// Starts changing the shown row Row; ends any other edit as FinishEdit does.
    void Edit(size_t Row);
    /// Whether an edit is in progress.
    bool Editing() const { return EditKind != TEditKind::None; }
    /// The shown row being edited.
    size_t EditRow() const { return EditPosition; }
    /// Sets the unit of the row being edited.
    void SetUnit(std::optional<int32_t> Unit);
    /// Sets the project path of the row being edited, cut to MaxConfigFileChars characters.
    void SetConfigFile(std::string_view Path);
    /// Commits the edit and sorts the table; returns the row's position after sorting.
    size_t Post();
    /// Drops the edit.
    void Cancel();
    /// Posts the edit when it changed something; drops it otherwise (an untouched new row).
    /// Returns whether a row was posted.
    bool FinishEdit();
    /// Deletes the shown row Row (the new row being inserted, or a posted row); any edit in
    /// progress is dropped.
    void Delete(size_t Row);

private:
    enum class TEditKind { None, Insert, Change };

    void RequireOpen() const;
    void Sort();

    bool Opened = false;
    std::vector<TUnitRow> Posted;
    TEditKind EditKind = TEditKind::None;
    size_t EditPosition = 0;
    TUnitRow EditBuffer;
    bool EditChanged = false;
};
