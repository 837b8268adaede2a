#include "emulator/core/memory/SlaveMemory.h"

#include "common/base/Errors.h"
#include "emulator/core/memory/DirtyRows.h"
#include "emulator/core/memory/MemoryRows.h"
#include "emulator/core/memory/ReadWriteLock.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <exception>
#include <mutex>
#include <shared_mutex>

namespace {

// The highest register or bit number a Modbus address reaches.
constexpr int32_t MaxTableCount = 65535;

// Builds a table from file rows away from the lock; cells beyond ColCount are dropped.
template <typename TRow, typename TColumn, typename TStore>
std::vector<TRow> BuildRows(const std::vector<std::vector<std::string>>& Rows, size_t ColCount, TStore Store)
{
    // All rows exist before any cell is stored, so a short file row simply leaves its remaining
    // cells as a new row has them.
    std::vector<TRow> table(Rows.size());
    for (size_t r = 0; r < Rows.size(); ++r)
        for (size_t c = 0; c < std::min(Rows[r].size(), ColCount); ++c)
            Store(table[r], static_cast<TColumn>(c), Rows[r][c]);
    return table;
}

} // namespace

// Everything below runs with Lock held, taken once by the public operation that called it.
struct TSlaveMemory::TImpl {
    TReadWriteLock Lock;
    int32_t N = 1000;
    int32_t M = 500;
    std::vector<TRegisterRow> Registers = std::vector<TRegisterRow>(1);
    std::vector<TBitRow> Bits = std::vector<TBitRow>(1);
    TDirtyRows RegisterChanges;
    TDirtyRows BitChanges;
    std::atomic<uint64_t> Changes { 0 };
    int32_t EditCol = 0;
    int32_t EditRow = 0;
    bool EditorOpen = false;
    TByteOrder Order = TByteOrder::CDAB;

    // The trackers must start with the same row count as the one-row tables. They are called
    // directly, not through Reshape below, so Changes still starts at 0.
    TImpl()
    {
        RegisterChanges.Reshape(Registers.size());
        BitChanges.Reshape(Bits.size());
    }

    // Unchecked: the caller must have established HasRegisterRow. Row 0 would wrap to a huge index
    // when cast to size_t.
    TRegisterRow& Register(int64_t Row) { return Registers[static_cast<size_t>(Row - 1)]; }
    const TRegisterRow& Register(int64_t Row) const { return Registers[static_cast<size_t>(Row - 1)]; }
    TBitRow& Bit(int64_t Row) { return Bits[static_cast<size_t>(Row - 1)]; }
    const TBitRow& Bit(int64_t Row) const { return Bits[static_cast<size_t>(Row - 1)]; }

    bool HasRegisterRow(int64_t Row) const { return Row >= 1 && Row <= static_cast<int64_t>(Registers.size()); }
    bool HasBitRow(int64_t Row) const { return Row >= 1 && Row <= static_cast<int64_t>(Bits.size()); }
    // Both bounds are needed. With N = 1000 and the initial single row, register 5 is within N but
    // has no row; after a fill, row 1001 exists but is the spare row, not a register.
    // HasRegisterRow also rejects numbers below 1.
    bool IsRegister(int64_t RegNo) const { return RegNo <= N && HasRegisterRow(RegNo); }
    bool IsBit(int64_t BitNo) const { return BitNo <= M && HasBitRow(BitNo); }
    bool IsEdited(int64_t Row) const { return EditorOpen && Row == EditRow; }
    // The two-register views read no row beyond the spare row N + 1.
    int64_t LastViewRow() const { return std::min(int64_t { N } + 1, static_cast<int64_t>(Registers.size())); }

    // A poller may see the new count while the change is still under way, but TakeChanges then
    // waits for Lock and so finds the finished row.
    void Touch(TDirtyRows& Table, int64_t Row)
    {
        Table.Mark(Row);
        Changes.fetch_add(1, std::memory_order_relaxed);
    }
    void Reshape(TDirtyRows& Table, size_t Rows)
    {
        Table.Reshape(Rows);
        Changes.fetch_add(1, std::memory_order_relaxed);
    }

    uint16_t GetValue(int64_t RegNo) const { return IsRegister(RegNo) ? StoredValue(Register(RegNo)) : 0; }

    // The value must be written first, since RefreshDWord reads it back from the row. If a
    // neighbour's text makes the refresh throw, the new value stays stored.
    void SetValue(int64_t RegNo, uint16_t Value)
    {
        if (!IsRegister(RegNo))
            return;
        WriteValue(RegNo, Value);
        RefreshDWord(RegNo);
    }

    // The stored value and, unless the user is typing in that row, its one-register views.
    void WriteValue(int64_t RegNo, uint16_t Value)
    {
        // An edited row still takes the new number; its other views stay as they are until a later
        // write finds the editor closed, as RefreshDWord does not render these three columns.
        TRegisterRow& row = Register(RegNo);
        row.SetRendered(ValueCol, Value);
        if (!IsEdited(RegNo))
            for (const TRegisterColumn col : { WordCol, HexCol, BinaryCol })
                row.SetRendered(col, Value);
        Touch(RegisterChanges, RegNo);
    }

    // A value starting before register 1 is outside the table as a whole: its high part
    // must not land in register 1.
    uint64_t GetBits(int64_t RegNo, int Words) const
    {
        if (RegNo < 1 || RegNo > N)
            return 0;
        uint16_t registers[4] {};
        for (int i = 0; i < Words; ++i)
            registers[i] = GetValue(RegNo + i);
        return JoinValue(Order, registers, Words);
    }

    void SetBits(int64_t RegNo, int Words, uint64_t Value)
    {
        if (RegNo < 1 || RegNo > N)
            return;
        uint16_t registers[4] {};
        SplitValue(Order, Value, Words, registers);
        for (int i = 0; i < Words; ++i)
            SetValue(RegNo + i, registers[i]);
    }

    // Row RegNo - 1 is included because it uses RegNo as its high half. A number far outside the
    // table gives an empty range: with N = 1000, RegNo 2000 asks for rows 1999 to 1001, and the
    // loop does not run.
    void RefreshDWord(int64_t RegNo)
    {
        RefreshRows(std::max<int64_t>(RegNo - 1, 1), std::min(RegNo + 1, LastViewRow()));
    }

    // Rows that read a bad "Value" keep their views; the others are still rewritten, so
    // one bad text leaves no stale neighbours behind. The first error then goes out.
    void RefreshRows(int64_t First, int64_t Last)
    {
        std::exception_ptr firstError;
        for (int64_t row = First; row <= Last; ++row) {
            if (IsEdited(row))
                continue;
            try {
                RefreshRow(row);
            } catch (const EConvertError&) {
                if (!firstError)
                    firstError = std::current_exception();
            }
        }
        if (firstError)
            std::rethrow_exception(firstError);
    }

    void RefreshRow(int64_t Row)
    {
        RenderPair(Row);
        Touch(RegisterChanges, Row);
    }

    void RenderPair(int64_t Row)
    {
        const uint16_t pair[2]
            = { ViewValue(Register(Row)), Row < LastViewRow() ? ViewValue(Register(Row + 1)) : uint16_t { 0 } };
        const auto value = static_cast<uint32_t>(JoinValue(Order, pair, 2));
        TRegisterRow& row = Register(Row);
        row.SetRendered(DWordCol, value);
        row.SetRendered(FloatCol, value);
        RegisterChanges.Mark(Row);
    }

    // A batch of registers as SetValue one by one leaves them, with every row's views
    // rendered once rather than three times: what a long write (FC16, a tick of many
    // generators) costs. Only where no row the views read holds a text that may not
    // read as a number: there the batch must stop at the item that meets it, and the
    // caller goes one by one. False when it did nothing.
    bool SetValuesAtOnce(int64_t RegNo, int32_t Count, const uint16_t* Data)
    {
        const int64_t first = std::max<int64_t>(RegNo, 1);
        const int64_t last = std::min({ RegNo + Count - 1, int64_t { N }, static_cast<int64_t>(Registers.size()) });
        if (first > last)
            return false;
        const int64_t viewFirst = std::max<int64_t>(first - 1, 1);
        const int64_t viewLast = std::min(last + 1, LastViewRow());
        for (int64_t row = viewFirst; row <= std::min(viewLast + 1, LastViewRow()); ++row)
            if (Register(row).Kind(ValueCol) == TCellKind::Text)
                return false;
        for (int64_t row = first; row <= last; ++row) {
            const uint16_t value = Data[row - RegNo];
            TRegisterRow& cells = Register(row);
            cells.SetRendered(ValueCol, value);
            if (!IsEdited(row))
                for (const TRegisterColumn col : { WordCol, HexCol, BinaryCol })
                    cells.SetRendered(col, value);
            RegisterChanges.Mark(row);
        }
        for (int64_t row = viewFirst; row <= viewLast; ++row)
            if (!IsEdited(row))
                RenderPair(row);
        Changes.fetch_add(1, std::memory_order_relaxed);
        return true;
    }

    bool GetBit(int64_t BitNo) const { return IsBit(BitNo) && StoredBit(Bit(BitNo)); }

    void SetBit(int64_t BitNo, bool Value)
    {
        if (!IsBit(BitNo))
            return;
        Bit(BitNo).SetRendered(BitBinaryCol, Value ? 1 : 0);
        Touch(BitChanges, BitNo);
    }

    // Table and tracker change size together, so that a later Touch names a row both of them know.
    void ResizeRegisters(size_t Rows)
    {
        Registers.resize(Rows);
        Reshape(RegisterChanges, Rows);
    }
    void ResizeBits(size_t Rows)
    {
        Bits.resize(Rows);
        Reshape(BitChanges, Rows);
    }

    // Fresh rows, so no text of a dropped row can come back when the table grows.
    void ClearRegisters()
    {
        Registers.clear();
        ResizeRegisters(1);
    }
    void ClearBits()
    {
        // Resizing to 1 alone would keep the old first row with its texts.
        Bits.clear();
        ResizeBits(1);
    }

    // With N = 5 and Start = 3, rows 1 to 3 keep their values, rows 4 and 5 are numbered 3 and 4
    // and set to 0, and row 6 becomes the spare, numbered 5. The refresh then covers rows 3 to 6,
    // row 3 because its high half is the rewritten row 4.
    void FillRegisters(bool Clear, int32_t Start)
    {
        if (Clear)
            ClearRegisters();
        // Below 0 the fill would reach before the first row.
        const int64_t start = std::clamp<int64_t>(Start, 0, N);
        ResizeRegisters(static_cast<size_t>(N) + 1);
        // WriteValue rather than SetValue, which would refresh the two-register views on each step
        // and could throw halfway through. "No" is one less than the row number, and "Info" is not
        // written here.
        for (int64_t i = start; i < N; ++i) {
            Register(i + 1).SetRendered(NoCol, static_cast<uint32_t>(i));
            WriteValue(i + 1, 0);
        }
        TRegisterRow& spare = Register(int64_t { N } + 1);
        spare.SetRendered(NoCol, static_cast<uint32_t>(N));
        // Its note goes too: the row becomes a new, empty register when the table grows.
        for (const TRegisterColumn col : { ValueCol, WordCol, DWordCol, FloatCol, HexCol, BinaryCol, InfoCol })
            spare.SetEmpty(col);
        // One pass over every row whose two-register views the rewritten rows touch, the
        // last register's included, once all values are final: a bad text in a kept row
        // then fails only its own views and never leaves the table half built.
        RefreshRows(std::max<int64_t>(std::min<int64_t>(start, int64_t { N } - 1), 1), int64_t { N } + 1);
    }

    // No spare row here, so M = 0 leaves an empty table. With M = 4 and Start = 1, row 1 is kept
    // and rows 2 to 4 are numbered 1 to 3 and set to "0". The resize must precede the loop,
    // because SetBit ignores a row that does not exist.
    void FillBits(bool Clear, int32_t Start)
    {
        if (Clear)
            ClearBits();
        const int64_t start = std::clamp<int64_t>(Start, 0, M);
        ResizeBits(static_cast<size_t>(M));
        for (int64_t b = start + 1; b <= M; ++b) {
            Bit(b).SetRendered(BitNoCol, static_cast<uint32_t>(b - 1));
            SetBit(b, false);
        }
    }
};

TSlaveMemory::TSlaveMemory()
    : Impl(std::make_unique<TImpl>())
{
}

// Defined here because destroying the unique_ptr needs the complete TImpl, which the header only
// declares.
TSlaveMemory::~TSlaveMemory() = default;

int32_t TSlaveMemory::NumRegisters() const
{
    std::shared_lock lock(Impl->Lock);
    return Impl->N;
}

int32_t TSlaveMemory::NumBits() const
{
    std::shared_lock lock(Impl->Lock);
    return Impl->M;
}

void TSlaveMemory::SetNumRegisters(int32_t N)
{
    std::lock_guard lock(Impl->Lock);
    // Rows beyond a lowered N stay in the table, readable as cells but out of reach of the value
    // operations. A negative count becomes 0, which puts all registers out of range.
    Impl->N = std::clamp(N, 0, MaxTableCount);
}

void TSlaveMemory::SetNumBits(int32_t M)
{
    std::lock_guard lock(Impl->Lock);
    Impl->M = std::clamp(M, 0, MaxTableCount);
}

void TSlaveMemory::SetRegisterValue(int32_t RegNo, uint16_t Value)
{
    std::lock_guard lock(Impl->Lock);
    Impl->SetValue(RegNo, Value);
}

uint16_t TSlaveMemory::GetRegisterValue(int32_t RegNo) const
{
    std::shared_lock lock(Impl->Lock);
    return Impl->GetValue(RegNo);
}

void TSlaveMemory::SetRegisterBits(int32_t RegNo, int Words, uint64_t Value)
{
    std::lock_guard lock(Impl->Lock);
    Impl->SetBits(RegNo, Words, Value);
}

uint64_t TSlaveMemory::GetRegisterBits(int32_t RegNo, int Words) const
{
    std::shared_lock lock(Impl->Lock);
    return Impl->GetBits(RegNo, Words);
}

void TSlaveMemory::SetRegisterDValue(int32_t RegNo, uint32_t Value)
{
    SetRegisterBits(RegNo, 2, Value);
}

uint32_t TSlaveMemory::GetRegisterDValue(int32_t RegNo) const
{
    return static_cast<uint32_t>(GetRegisterBits(RegNo, 2));
}

void TSlaveMemory::SetRegisterFValue(int32_t RegNo, float Value)
{
    SetRegisterBits(RegNo, 2, std::bit_cast<uint32_t>(Value));
}

float TSlaveMemory::GetRegisterFValue(int32_t RegNo) const
{
    return std::bit_cast<float>(GetRegisterDValue(RegNo));
}

// Needed after a "Value" is written with SetRegisterCell, which leaves the "DWord" and "Float"
// views of that row and the one before it as they were.
void TSlaveMemory::RefreshDWord(int32_t RegNo)
{
    std::lock_guard lock(Impl->Lock);
    Impl->RefreshDWord(RegNo);
}

TByteOrder TSlaveMemory::ByteOrder() const
{
    std::lock_guard lock(Impl->Lock);
    return Impl->Order;
}

void TSlaveMemory::SetByteOrder(TByteOrder Order)
{
    std::lock_guard lock(Impl->Lock);
    if (Order == Impl->Order)
        return;
    Impl->Order = Order;
    try {
        Impl->RefreshRows(1, Impl->LastViewRow());
    } catch (const EConvertError&) {
        // Such a row keeps its views until its value is read again, as after any refresh.
    }
}

void TSlaveMemory::SetBitValue(int32_t BitNo, bool Value)
{
    std::lock_guard lock(Impl->Lock);
    Impl->SetBit(BitNo, Value);
}

bool TSlaveMemory::GetBitValue(int32_t BitNo) const
{
    std::shared_lock lock(Impl->Lock);
    return Impl->GetBit(BitNo);
}

void TSlaveMemory::FillRegisters(bool Clear, int32_t Start)
{
    std::lock_guard lock(Impl->Lock);
    Impl->FillRegisters(Clear, Start);
}

void TSlaveMemory::FillBits(bool Clear, int32_t Start)
{
    std::lock_guard lock(Impl->Lock);
    Impl->FillBits(Clear, Start);
}

void TSlaveMemory::ClearRegisterTable()
{
    std::lock_guard lock(Impl->Lock);
    Impl->ClearRegisters();
}

void TSlaveMemory::ClearBitTable()
{
    std::lock_guard lock(Impl->Lock);
    Impl->ClearBits();
}

void TSlaveMemory::GetRegisterValues(int32_t RegNo, int32_t Count, uint16_t* Data) const
{
    std::shared_lock lock(Impl->Lock);
    for (int32_t i = 0; i < Count; ++i)
        Data[i] = Impl->GetValue(int64_t { RegNo } + i);
}

void TSlaveMemory::SetRegisterValues(int32_t RegNo, int32_t Count, const uint16_t* Data)
{
    std::lock_guard lock(Impl->Lock);
    if (Impl->SetValuesAtOnce(RegNo, Count, Data))
        return;
    for (int32_t i = 0; i < Count; ++i)
        Impl->SetValue(int64_t { RegNo } + i, Data[i]);
}

void TSlaveMemory::GetBitValues(int32_t BitNo, int32_t Count, bool* Data) const
{
    std::shared_lock lock(Impl->Lock);
    for (int32_t i = 0; i < Count; ++i)
        Data[i] = Impl->GetBit(int64_t { BitNo } + i);
}

void TSlaveMemory::SetBitValues(int32_t BitNo, int32_t Count, const bool* Data)
{
    std::lock_guard lock(Impl->Lock);
    for (int32_t i = 0; i < Count; ++i)
        Impl->SetBit(int64_t { BitNo } + i, Data[i]);
}

// Moving or closing the marker renders nothing: views held back while the editor was open stay
// until a later write or refresh reaches the row.
void TSlaveMemory::SetEditMarker(int32_t EditCol, int32_t EditRow, bool EditorOpen)
{
    std::lock_guard lock(Impl->Lock);
    Impl->EditCol = EditCol;
    Impl->EditRow = EditRow;
    Impl->EditorOpen = EditorOpen;
}

int32_t TSlaveMemory::EditCol() const
{
    std::shared_lock lock(Impl->Lock);
    return Impl->EditCol;
}

int32_t TSlaveMemory::EditRow() const
{
    std::shared_lock lock(Impl->Lock);
    return Impl->EditRow;
}

int32_t TSlaveMemory::RegisterRowCount() const
{
    std::shared_lock lock(Impl->Lock);
    return static_cast<int32_t>(Impl->Registers.size());
}

int32_t TSlaveMemory::BitRowCount() const
{
    std::shared_lock lock(Impl->Lock);
    return static_cast<int32_t>(Impl->Bits.size());
}

std::string TSlaveMemory::RegisterCell(int32_t Row, TRegisterColumn Col) const
{
    std::shared_lock lock(Impl->Lock);
    if (!Impl->HasRegisterRow(Row) || Col < 0 || Col >= RegisterColCount)
        return {};
    return RegisterCellText(Impl->Register(Row), Col);
}

std::string TSlaveMemory::BitCell(int32_t Row, TBitColumn Col) const
{
    std::shared_lock lock(Impl->Lock);
    if (!Impl->HasBitRow(Row) || Col < 0 || Col >= BitColCount)
        return {};
    return BitCellText(Impl->Bit(Row), Col);
}

std::vector<std::string> TSlaveMemory::RegisterRow(int32_t Row) const
{
    std::vector<std::string> cells(RegisterColCount);
    std::shared_lock lock(Impl->Lock);
    if (Impl->HasRegisterRow(Row))
        for (size_t c = 0; c < cells.size(); ++c)
            cells[c] = RegisterCellText(Impl->Register(Row), static_cast<TRegisterColumn>(c));
    return cells;
}

std::vector<std::string> TSlaveMemory::BitRow(int32_t Row) const
{
    std::vector<std::string> cells(BitColCount);
    std::shared_lock lock(Impl->Lock);
    if (Impl->HasBitRow(Row))
        for (size_t c = 0; c < cells.size(); ++c)
            cells[c] = BitCellText(Impl->Bit(Row), static_cast<TBitColumn>(c));
    return cells;
}

void TSlaveMemory::SetRegisterCell(int32_t Row, TRegisterColumn Col, const std::string& Text)
{
    std::lock_guard lock(Impl->Lock);
    // The row is checked against the table, not against N, so the spare row can be written too.
    // The column check keeps a value cast from a plain integer within the enum's real columns.
    if (!Impl->HasRegisterRow(Row) || Col < 0 || Col >= RegisterColCount)
        return;
    StoreRegisterText(Impl->Register(Row), Col, Text);
    Impl->Touch(Impl->RegisterChanges, Row);
}

void TSlaveMemory::SetBitCell(int32_t Row, TBitColumn Col, const std::string& Text)
{
    std::lock_guard lock(Impl->Lock);
    if (!Impl->HasBitRow(Row) || Col < 0 || Col >= BitColCount)
        return;
    StoreBitText(Impl->Bit(Row), Col, Text);
    Impl->Touch(Impl->BitChanges, Row);
}

void TSlaveMemory::LoadRegisterRows(const std::vector<std::vector<std::string>>& Rows)
{
    // Parsing a large file here, before Lock is taken, keeps other threads from waiting on it.
    // After the swap the local holds the old rows, and since it was declared before the guard they
    // are freed after the unlock. N is left alone.
    auto table = BuildRows<TRegisterRow, TRegisterColumn>(Rows, RegisterColCount, StoreRegisterText);
    std::lock_guard lock(Impl->Lock);
    Impl->Registers.swap(table);
    Impl->Reshape(Impl->RegisterChanges, Impl->Registers.size());
}

void TSlaveMemory::LoadBitRows(const std::vector<std::vector<std::string>>& Rows)
{
    auto table = BuildRows<TBitRow, TBitColumn>(Rows, BitColCount, StoreBitText);
    std::lock_guard lock(Impl->Lock);
    Impl->Bits.swap(table);
    Impl->Reshape(Impl->BitChanges, Impl->Bits.size());
}

void TSlaveMemory::SetRegisterRowCount(int32_t Rows)
{
    std::lock_guard lock(Impl->Lock);
    Impl->ResizeRegisters(static_cast<size_t>(std::max(Rows, 0)));
}

uint64_t TSlaveMemory::ChangeCount() const
{
    return Impl->Changes.load(std::memory_order_relaxed);
}

TMemoryChanges TSlaveMemory::TakeChanges()
{
    TMemoryChanges changes;
    std::lock_guard lock(Impl->Lock);
    // Both trackers are emptied in statements of their own: calling Take inside the || would skip
    // the bit table whenever the registers were reshaped. One lock over both gives the caller a
    // single moment's state.
    const bool registersReshaped = Impl->RegisterChanges.Take(changes.RegisterRows);
    const bool bitsReshaped = Impl->BitChanges.Take(changes.BitRows);
    changes.Reshaped = registersReshaped || bitsReshaped;
    return changes;
}
