#pragma once
// The memory of the emulated slave: a register table of N rows plus one spare row and a
// bit table of M rows, every field readable as the text the tables show and save.
//
// Each operation takes the one lock of the object, so the connection threads, the script
// and the editors may call any of them at any time. Values are kept as numbers and the
// view texts ("Word", "DWord", ...) are rendered when asked for; a row loaded from a file
// keeps whatever texts the file held until an operation rewrites them.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/// Columns of the register table, in file and view order.
enum TRegisterColumn { NoCol, ValueCol, WordCol, DWordCol, FloatCol, HexCol, BinaryCol, InfoCol, RegisterColCount };
/// Columns of the bit table, in file and view order.
enum TBitColumn { BitNoCol, BitBinaryCol, BitInfoCol, BitColCount };

/// Rows changed since the last TakeChanges, for a view that refreshes only those.
struct TMemoryChanges {
    std::vector<int32_t> RegisterRows; ///< 1-based, ascending
    std::vector<int32_t> BitRows;      ///< 1-based, ascending
    bool Reshaped = false;             ///< a table was cleared, filled or loaded: refresh all
};

class TSlaveMemory {
public:
    /// N = 1000, M = 500; both tables hold one empty row until filled or loaded.
    TSlaveMemory();
    ~TSlaveMemory();
    TSlaveMemory(const TSlaveMemory&) = delete;
    TSlaveMemory& operator=(const TSlaveMemory&) = delete;

    /// NumRegisters (N) and NumBits (M): bounds of every Get and Set; Fill sizes by them.
    int32_t NumRegisters() const;
    int32_t NumBits() const;
    void SetNumRegisters(int32_t N);
    void SetNumBits(int32_t M);

    void SetRegisterValue(int32_t RegNo, uint16_t Value);
    /// Throws EConvertError when the stored "Value" text is not an integer.
    uint16_t GetRegisterValue(int32_t RegNo) const;
    void SetRegisterDValue(int32_t RegNo, uint32_t Value);
    uint32_t GetRegisterDValue(int32_t RegNo) const;
    void SetRegisterFValue(int32_t RegNo, float Value);
    float GetRegisterFValue(int32_t RegNo) const;
    /// Rewrites the "DWord" and "Float" views of rows RegNo-1 .. RegNo+1.
    void RefreshDWord(int32_t RegNo);
    void SetBitValue(int32_t BitNo, bool Value);
    /// Throws EConvertError when the stored "Binary" text is neither a number nor a boolean word.
    bool GetBitValue(int32_t BitNo) const;

    /// Rows 1..Start keep their values and notes; Start+1..N become 0 with fresh views.
    void FillRegisters(bool Clear, int32_t Start);
    void FillBits(bool Clear, int32_t Start);
    /// One row left, every field of every row emptied.
    void ClearRegisterTable();
    void ClearBitTable();

    /// Batch forms for the request handlers, under one lock. Item i is RegNo + i. On a
    /// conversion error the items before it are done, the rest untouched, and it is rethrown.
    void GetRegisterValues(int32_t RegNo, int32_t Count, uint16_t* Data) const;
    void SetRegisterValues(int32_t RegNo, int32_t Count, const uint16_t* Data);
    void GetBitValues(int32_t BitNo, int32_t Count, bool* Data) const;
    void SetBitValues(int32_t BitNo, int32_t Count, const bool* Data);

    /// The register view's editing marker: while EditorOpen, row EditRow keeps its views.
    void SetEditMarker(int32_t EditCol, int32_t EditRow, bool EditorOpen);
    int32_t EditCol() const;
    int32_t EditRow() const;

    /// The tables as text, rows counted from 1 (the register table's spare row is N + 1).
    int32_t RegisterRowCount() const;
    int32_t BitRowCount() const;
    std::string RegisterCell(int32_t Row, TRegisterColumn Col) const;
    std::string BitCell(int32_t Row, TBitColumn Col) const;
    std::vector<std::string> RegisterRow(int32_t Row) const;
    std::vector<std::string> BitRow(int32_t Row) const;
    /// Writes one cell as text (editors, notes); a "Value" text is parsed when read.
    void SetRegisterCell(int32_t Row, TRegisterColumn Col, const std::string& Text);
    void SetBitCell(int32_t Row, TBitColumn Col, const std::string& Text);

    /// Replaces a table by rows of cells as a file held them; missing cells are empty and
    /// cells beyond the table's columns are dropped.
    void LoadRegisterRows(const std::vector<std::vector<std::string>>& Rows);
    void LoadBitRows(const std::vector<std::vector<std::string>>& Rows);
    /// Cuts or extends a table to Rows rows; added rows are empty.
    void SetRegisterRowCount(int32_t Rows);
    void SetBitRowCount(int32_t Rows);

    /// Counts every change; cheap to poll from any thread.
    uint64_t ChangeCount() const;
    /// The rows changed since the last call, and forgets them.
    TMemoryChanges TakeChanges();

private:
    struct TImpl;
    std::unique_ptr<TImpl> Impl;
};

/// The "Float" view of 32 bits: 8 significant digits, general format, "." always,
/// at least 2 exponent digits.
std::string FloatViewText(uint32_t Bits);
