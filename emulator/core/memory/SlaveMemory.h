#pragma once
// The memory of the emulated slave: a register table of N rows plus one spare row and a
// bit table of M rows, every field readable as the text the tables show and save. The
// spare row is never shown, served or set, yet saved: it is the high word that the DWord
// and Float views of the last register read, so they show that register alone.
//
// Each operation takes the one lock of the object (a batch takes it once), so the
// connection threads, the script and the editors may call any of them at any time; the
// const operations take it beside each other, so reads on many connections run at once.
// Values are kept as numbers and the view texts ("Word", "DWord", ...) are rendered when
// asked for; a row loaded from a file keeps whatever texts the file held until an
// operation rewrites them, so saving writes them back unchanged.
//
// Numbers are 1-based: register n is row n. A number outside 1..N (1..M for bits), or
// naming a row the table does not have (before the first fill, a short bit file), is out
// of range: a set is ignored and a get returns 0 or false.
//
// The memory calls no one back when it is written. Every operation that changes a row
// records it; the window's tables learn of writes by masters and the script when their
// 50 ms timer calls TakeChanges and refreshes the rows it names (the whole table when it
// says Reshaped). A commit from a table's own editor reaches the table at once, through
// its model's setData, and again on the next tick.
#include "emulator/core/memory/ByteOrder.h"
#include "emulator/core/memory/RegisterViews.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// Rows changed since the last TakeChanges, for a view that refreshes only those.
struct TMemoryChanges {
    std::vector<int32_t> RegisterRows; ///< 1-based, ascending
    std::vector<int32_t> BitRows; ///< 1-based, ascending
    bool Reshaped = false; ///< a table was cleared, filled, loaded or resized: refresh all
};

/// The register and bit tables of the emulated slave, safe to use from any thread.
class TSlaveMemory {
public:
    /// N = 1000, M = 500; both tables hold one empty row until filled or loaded.
    TSlaveMemory();
    ~TSlaveMemory();
    TSlaveMemory(const TSlaveMemory&) = delete;
    TSlaveMemory& operator=(const TSlaveMemory&) = delete;

    /// NumRegisters (N): bound of every register Get and Set; FillRegisters sizes by it.
    int32_t NumRegisters() const;
    /// NumBits (M): bound of every bit Get and Set; FillBits sizes by it.
    int32_t NumBits() const;
    /// Sets N, held within 0..65535 (what a Modbus address reaches); the table is not resized.
    void SetNumRegisters(int32_t N);
    /// Sets M, held within 0..65535; the table is not resized.
    void SetNumBits(int32_t M);

    /// Stores Value with its "Word", "Hex" and "Binary" views, then RefreshDWord(RegNo).
    /// A bad neighbouring "Value" text throws EConvertError after the row is written.
    void SetRegisterValue(int32_t RegNo, uint16_t Value);
    /// Throws EConvertError when the stored "Value" text is not an integer (or empty).
    uint16_t GetRegisterValue(int32_t RegNo) const;
    /// Splits the low 16 * Words bits of Value (Words 1, 2 or 4) over RegNo and the
    /// registers after it in the byte order, each register bounded on its own.
    void SetRegisterBits(int32_t RegNo, int Words, uint64_t Value);
    /// The value Words registers from RegNo hold in the byte order; a register beyond N
    /// reads 0, and so does every value starting outside 1..N.
    uint64_t GetRegisterBits(int32_t RegNo, int Words) const;
    /// SetRegisterBits over two registers.
    void SetRegisterDValue(int32_t RegNo, uint32_t Value);
    /// GetRegisterBits over two registers.
    uint32_t GetRegisterDValue(int32_t RegNo) const;
    /// SetRegisterDValue of the float's 32 bits, copied as they are.
    void SetRegisterFValue(int32_t RegNo, float Value);
    /// GetRegisterDValue's 32 bits as a float.
    float GetRegisterFValue(int32_t RegNo) const;
    /// Rewrites the "DWord" and "Float" views of rows RegNo-1 .. RegNo+1 (within 1..N+1).
    /// A row whose views would read a bad "Value" text keeps its views, the other rows are
    /// rewritten, then EConvertError is thrown.
    void RefreshDWord(int32_t RegNo);
    /// How consecutive registers hold a wider value: the D and F operations, the wide
    /// views and their commits.
    TByteOrder ByteOrder() const;
    /// A change renders the two-register views of every row anew; a row whose pair reads a
    /// bad "Value" text keeps its views.
    void SetByteOrder(TByteOrder Order);
    /// Stores the bit as "1" or "0".
    void SetBitValue(int32_t BitNo, bool Value);
    /// Throws EConvertError when the stored "Binary" text is neither a number nor a boolean word.
    bool GetBitValue(int32_t BitNo) const;

    /// Sizes the table to N + 1 rows. Rows 1..Start keep their values and notes; Start+1..N
    /// become 0 with fresh views; the spare row N + 1 is emptied. A bad "Value" text in a
    /// kept row does not stop the fill: it throws EConvertError once the table is complete.
    void FillRegisters(bool Clear, int32_t Start);
    /// Sizes the table to M rows; rows Start+1..M become "0".
    void FillBits(bool Clear, int32_t Start);
    /// One row left, every field of every row emptied.
    void ClearRegisterTable();
    /// One row left, every field of every row emptied.
    void ClearBitTable();

    /// Batch forms for the request handlers, under one lock. Item i is RegNo + i. On a
    /// conversion error the items before it are done, the rest untouched, and it is rethrown.
    void GetRegisterValues(int32_t RegNo, int32_t Count, uint16_t* Data) const;
    /// SetRegisterValue for each item in ascending order, under one lock.
    void SetRegisterValues(int32_t RegNo, int32_t Count, const uint16_t* Data);
    /// GetBitValue for each item in ascending order, under one lock.
    void GetBitValues(int32_t BitNo, int32_t Count, bool* Data) const;
    /// SetBitValue for each item in ascending order, under one lock.
    void SetBitValues(int32_t BitNo, int32_t Count, const bool* Data);

    /// The register view's editing marker: while EditorOpen, row EditRow keeps its views.
    void SetEditMarker(int32_t EditCol, int32_t EditRow, bool EditorOpen);
    /// Column of the cell whose editor was opened last.
    int32_t EditCol() const;
    /// Row of the cell whose editor was opened last.
    int32_t EditRow() const;

    /// Rows of the register table, the spare row included once filled.
    int32_t RegisterRowCount() const;
    /// Rows of the bit table.
    int32_t BitRowCount() const;
    /// The text of one cell, rows counted from 1; "" for a row the table does not have.
    std::string RegisterCell(int32_t Row, TRegisterColumn Col) const;
    /// The text of one cell, rows counted from 1; "" for a row the table does not have.
    std::string BitCell(int32_t Row, TBitColumn Col) const;
    /// All cells of one row, as saved; empty texts for a row the table does not have.
    std::vector<std::string> RegisterRow(int32_t Row) const;
    /// All cells of one row, as saved; empty texts for a row the table does not have.
    std::vector<std::string> BitRow(int32_t Row) const;
    /// Writes one cell as text (editors, notes), nothing else; a "Value" text is parsed
    /// here once. A row the table does not have is ignored.
    void SetRegisterCell(int32_t Row, TRegisterColumn Col, const std::string& Text);
    /// Writes one cell as text; a row the table does not have is ignored.
    void SetBitCell(int32_t Row, TBitColumn Col, const std::string& Text);

    /// Replaces the table by rows of cells as a file held them, Rows[0] being row 1 (the
    /// header line is not a row here); missing cells are empty and cells beyond the
    /// table's columns are dropped. Every text is kept exactly.
    void LoadRegisterRows(const std::vector<std::vector<std::string>>& Rows);
    /// The same for the bit table.
    void LoadBitRows(const std::vector<std::vector<std::string>>& Rows);
    /// Cuts or extends the table to Rows rows; added rows are empty, cut rows are gone.
    void SetRegisterRowCount(int32_t Rows);

    /// Counts every change; cheap to poll from any thread.
    uint64_t ChangeCount() const;
    /// The rows changed since the last call, and forgets them.
    TMemoryChanges TakeChanges();

private:
    struct TImpl;
    std::unique_ptr<TImpl> Impl;
};
