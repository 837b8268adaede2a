/*
 * Checks a register and bit table whose cells are all text, with numbers converted on reading and
 * writing. Storing a register writes its value, renders the other columns of its row, and
 * refreshes the 32-bit views of the rows before and after. Row numbers start at 1, and one spare
 * row follows the last register so that its pair has a second half to read. Setting a count does
 * not resize a table; a fill has to follow. The tests cover byte orders, table ends, batches, text
 * that is no number, and change tracking.
 */
#include "emulator/core/memory/SlaveMemory.h"
#include "common/base/Errors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <climits>
#include <optional>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

const std::string Ones16(16, '1');
const std::string Zeros16(16, '0');

// A memory as New leaves it: N = 1000 registers and M = 500 bits, every value 0.
class SlaveMemoryTest : public ::testing::Test {
protected:
    // A new memory has just one row, and writes to rows that do not exist are dropped, so the
    // tables must be filled before a test can use them.
    void SetUp() override
    {
        Memory.FillRegisters(true, 0);
        Memory.FillBits(true, 0);
    }

    std::string Cell(int32_t Row, TRegisterColumn Col) const { return Memory.RegisterCell(Row, Col); }

    // Marks the two-register views of Rows so a test sees which of them were rewritten.
    void MarkViewsStale(std::initializer_list<int32_t> Rows)
    {
        // Writing a cell directly renders nothing else, so the marker text stays until a refresh
        // of that row replaces it.
        for (const int32_t row : Rows) {
            Memory.SetRegisterCell(row, DWordCol, "stale");
            Memory.SetRegisterCell(row, FloatCol, "stale");
        }
    }

    TSlaveMemory Memory;
    // Must equal the register count a new memory starts with, because SetUp fills the table
    // without setting one.
    const int32_t N = 1000;
};

TEST_F(SlaveMemoryTest, SetRegisterValueWritesItsViewsAndTheTwoRegisterViewsAroundIt)
{
    // Rows 3 and 7 lie just outside the refreshed range 4 to 6 and show that it goes no further.
    MarkViewsStale({ 3, 4, 5, 6, 7 });
    Memory.SetRegisterValue(5, 65535);

    // The first column is the row number less one, which is the address. With register 6 at 0 the
    // pair is 0x0000FFFF: 65535 as an integer, a tiny denormal as a float.
    EXPECT_THAT(Memory.RegisterRow(5), ElementsAre("4", "65535", "-1", "65535", "9.1834095E-41", "FFFF", Ones16, ""));
    EXPECT_EQ(Memory.GetRegisterValue(5), 65535);
    // Row 4 reads row 5 as its high word; row 6 has to be refreshed as well.
    EXPECT_EQ(Cell(4, DWordCol), "-65536");
    // The pair is 0xFFFF0000: all exponent bits are set and the fraction is not zero, which makes
    // it a NaN.
    EXPECT_EQ(Cell(4, FloatCol), "NAN");
    EXPECT_EQ(Cell(6, DWordCol), "0");
    EXPECT_EQ(Cell(6, FloatCol), "0");
    EXPECT_EQ(Cell(3, DWordCol), "stale");
    EXPECT_EQ(Cell(7, FloatCol), "stale");
}

struct TViewCase {
    TRegisterColumn Col;
    uint32_t Source;
    const char* Text;
};

// Runs both directions on each case: source bits to text, and that text back to the same bits. The
// second direction matters for floats, where too few digits would come back as a neighbouring
// value.
class RegisterViewTest : public ::testing::TestWithParam<TViewCase> { };

TEST_P(RegisterViewTest, RendersAndRecognisesItsOwnText)
{
    const TViewCase& c = GetParam();
    EXPECT_EQ(RegisterViewText(c.Col, c.Source), c.Text);
    EXPECT_EQ(RegisterViewSource(c.Col, c.Text), c.Source) << c.Text;
}

// Integers are signed, hex has four digits and binary sixteen. Floats show at most eight digits
// here: 12345678 is still plain, while 0x4CEB79A3 needs nine and turns to exponent form. Minus
// zero keeps its sign.
INSTANTIATE_TEST_SUITE_P(Columns, RegisterViewTest,
    ::testing::ValuesIn(std::vector<TViewCase> {
        // col       source        text
        { NoCol, 65535, "65535" },
        { ValueCol, 0, "0" },
        { ValueCol, 65535, "65535" },
        { WordCol, 32767, "32767" },
        { WordCol, 32768, "-32768" },
        { WordCol, 65535, "-1" },
        { HexCol, 255, "00FF" },
        { HexCol, 0xABCD, "ABCD" },
        { BinaryCol, 5, "0000000000000101" },
        { DWordCol, 74565, "74565" },
        { DWordCol, 0x80000000, "-2147483648" },
        { FloatCol, 0x3F800000, "1" },
        { FloatCol, 0x3FC00000, "1.5" },
        { FloatCol, 0xC0200000, "-2.5" },
        { FloatCol, 0x3DCCCCCD, "0.1" },
        { FloatCol, 0x4B3C614E, "12345678" },
        { FloatCol, 0x4CEB79A3, "1.2345679E+08" },
        { FloatCol, 0x60AD78EC, "1E+20" },
        { FloatCol, 0x3727C5AC, "9.9999997E-06" },
        { FloatCol, 0x7F7FFFFF, "3.4028235E+38" },
        { FloatCol, 0x80000000, "-0" },
        { FloatCol, 0x7F800000, "INF" },
        { FloatCol, 0xFF800000, "-INF" },
        { FloatCol, 0x7FC00000, "NAN" },
    }));

TEST_F(SlaveMemoryTest, DoubleRegisterValuesPutTheLowHalfFirstAndLoseTheHighHalfAtTheLastRegister)
{
    // 74565 is 1 * 65536 + 9029, so register 9 takes 9029 and register 10 takes 1.
    Memory.SetRegisterDValue(9, 74565);
    EXPECT_EQ(Memory.GetRegisterValue(9), 9029);
    EXPECT_EQ(Memory.GetRegisterValue(10), 1);
    EXPECT_EQ(Memory.GetRegisterDValue(9), 74565u);
    EXPECT_EQ(Cell(9, DWordCol), "74565");

    // The high half would fall on the spare row. It is dropped there and the cell stays empty, so
    // the pair reads back as 9029.
    Memory.SetRegisterDValue(N, 74565);
    EXPECT_EQ(Memory.GetRegisterValue(N), 9029);
    EXPECT_EQ(Cell(N + 1, ValueCol), "");
    EXPECT_EQ(Memory.GetRegisterDValue(N), 9029u);
    EXPECT_EQ(Cell(N, DWordCol), "9029");

    // Below the first register nothing lands, not even the high half in register 1.
    Memory.SetRegisterDValue(0, 0x00050007);
    EXPECT_EQ(Memory.GetRegisterValue(1), 0);
    EXPECT_EQ(Memory.GetRegisterDValue(0), 0u);
}

TEST_F(SlaveMemoryTest, HighWordFirstPutsTheHighHalfInTheLowerRegisterAndRendersEveryViewAnew)
{
    Memory.SetRegisterValue(10, 0x3FC0); // 1.5 as a float with the high word first
    // Nothing is written to register 10 after this, so the marker can go away only because
    // changing the byte order renders the rows again.
    MarkViewsStale({ 10 });
    Memory.SetByteOrder(TByteOrder::ABCD);
    EXPECT_EQ(Cell(10, FloatCol), "1.5");
    EXPECT_EQ(Cell(9, DWordCol), "16320"); // register 9 is 0: the pair reads 0000 3FC0
    EXPECT_EQ(Memory.GetRegisterFValue(10), 1.5f);

    // Now the high half comes first: register 20 takes 1 and register 21 takes 9029.
    Memory.SetRegisterDValue(20, 74565);
    EXPECT_EQ(Memory.GetRegisterValue(20), 1);
    EXPECT_EQ(Memory.GetRegisterValue(21), 9029);
    EXPECT_EQ(Memory.GetRegisterDValue(20), 74565u);
    EXPECT_EQ(Cell(20, DWordCol), "74565");
    // The last register's pair: its half lands, the other half is lost.
    Memory.SetRegisterDValue(N, 74565);
    EXPECT_EQ(Memory.GetRegisterValue(N), 1);
    // The 1 that landed is the high half and the lost half reads as 0, so the value is 1 * 65536.
    EXPECT_EQ(Memory.GetRegisterDValue(N), 65536u);

    Memory.SetByteOrder(TByteOrder::CDAB);
    // Changing the order moves no register contents, only their meaning: 1 is now the low word and
    // 9029 the high one, giving 591724545.
    EXPECT_EQ(Cell(20, DWordCol), std::to_string(1 + 65536 * 9029));
    EXPECT_EQ(Memory.GetRegisterFValue(10), std::bit_cast<float>(0x3FC0u));
}

TEST_F(SlaveMemoryTest, FloatValuesAreTheirBitsUnconverted)
{
    Memory.SetRegisterFValue(1, 1.0f);
    EXPECT_EQ(Memory.GetRegisterValue(1), 0);
    // 1.0f is 0x3F800000; its high half 0x3F80 is 16256 and goes to the second register.
    EXPECT_EQ(Memory.GetRegisterValue(2), 16256);
    EXPECT_EQ(Memory.GetRegisterFValue(1), 1.0f);
    EXPECT_EQ(Cell(1, FloatCol), "1");

    // A signalling NaN keeps its payload: nothing passes through float arithmetic.
    Memory.SetRegisterFValue(3, std::bit_cast<float>(0x7F800001u));
    EXPECT_EQ(Memory.GetRegisterDValue(3), 0x7F800001u);
    // The bits are compared because a NaN is never equal to itself.
    EXPECT_EQ(std::bit_cast<uint32_t>(Memory.GetRegisterFValue(3)), 0x7F800001u);
}

TEST_F(SlaveMemoryTest, NumbersOutsideTheTablesChangeNothingAndReadZero)
{
    Memory.SetRegisterCell(N + 1, ValueCol, "7"); // the spare row is never a register
    // Taken after the direct cell write, so an equal count at the end proves that none of the
    // calls below changed anything.
    const uint64_t before = Memory.ChangeCount();
    const uint16_t words[3] = { 1, 2, 3 };
    const bool bits[3] = { true, true, true };

    // The two extreme values catch range checks that add to or subtract from the number first,
    // which would overflow.
    for (const int32_t regNo : { 0, -1, N + 1, INT32_MIN, INT32_MAX }) {
        Memory.SetRegisterValue(regNo, 1);
        EXPECT_EQ(Memory.GetRegisterValue(regNo), 0) << regNo;
    }
    // A pair that starts before register 1 does not spill its high half into register 1.
    for (const int32_t regNo : { 0, -1, INT32_MIN, N + 1, INT32_MAX }) {
        // Both halves are 1, so either of them landing somewhere would show.
        Memory.SetRegisterDValue(regNo, 0x10001);
        EXPECT_EQ(Memory.GetRegisterDValue(regNo), 0u) << regNo;
    }
    // The third item's number would be past INT32_MAX, so a batch must be cut to the table before
    // its numbers are computed.
    Memory.SetRegisterValues(INT32_MAX - 1, 3, words);
    for (const int32_t bitNo : { 0, -1, 501, INT32_MIN, INT32_MAX }) {
        Memory.SetBitValue(bitNo, true);
        EXPECT_FALSE(Memory.GetBitValue(bitNo)) << bitNo;
    }
    Memory.SetBitValues(INT32_MAX - 1, 3, bits);

    EXPECT_EQ(Memory.ChangeCount(), before);
}

TEST_F(SlaveMemoryTest, BatchesStopAtTheTableEndsLikeSingleCalls)
{
    const uint16_t words[3] = { 7, 8, 9 };
    // Covers registers 999, 1000 and 1001; the last is the spare row and takes nothing.
    Memory.SetRegisterValues(N - 1, 3, words);
    uint16_t read[3] = {};
    Memory.GetRegisterValues(N - 1, 3, read);
    EXPECT_THAT(read, ElementsAre(7, 8, 0));
    EXPECT_EQ(Cell(N, DWordCol), "8");

    const bool bits[3] = { true, false, true };
    Memory.SetBitValues(499, 3, bits);
    // The third entry starts as true to show that an item past the end is written as false, not
    // skipped.
    bool bitsRead[3] = { false, true, true };
    Memory.GetBitValues(499, 3, bitsRead);
    EXPECT_THAT(bitsRead, ElementsAre(true, false, false));
    // The bit table has no spare row, and the batch must not have added one.
    EXPECT_EQ(Memory.BitRowCount(), 500);
}

TEST_F(SlaveMemoryTest, TheRowBeingEditedKeepsItsViewsButTakesTheValue)
{
    // Taken before the write, so the expected row is the old one with just the value replaced.
    const std::vector<std::string> edited = Memory.RegisterRow(7);
    Memory.SetEditMarker(WordCol, 7, true);

    Memory.SetRegisterValue(7, 3);
    std::vector<std::string> expected = edited;
    expected[ValueCol] = "3";
    EXPECT_EQ(Memory.RegisterRow(7), expected);
    EXPECT_EQ(Memory.GetRegisterValue(7), 3);
    // Row 6 is not being edited, so it follows the write: register 7 is its high word, and 3 *
    // 65536 is 196608.
    EXPECT_EQ(Cell(6, DWordCol), "196608");

    // A neighbour's write leaves the edited row's two-register views alone as well.
    Memory.SetRegisterValue(8, 1);
    // The pair in registers 7 and 8 is now 65539, yet the edited row still shows the old text.
    EXPECT_EQ(Cell(7, DWordCol), "0");
    EXPECT_EQ(Cell(8, DWordCol), "1");

    Memory.SetEditMarker(WordCol, 7, false);
    // With the marker gone, the write renders the whole row, and the pair includes the neighbour's
    // 1: 3 + 65536 = 65539.
    Memory.SetRegisterValue(7, 3);
    EXPECT_THAT(
        Memory.RegisterRow(7), ElementsAre("6", "3", "3", "65539", "9.18397E-41", "0003", "0000000000000011", ""));
}

TEST_F(SlaveMemoryTest, FillRegistersShrinksAndRegrowsKeepingOnlyTheRowsBelowStart)
{
    Memory.SetRegisterValue(500, 1234);
    Memory.SetRegisterCell(500, InfoCol, "kept");
    Memory.SetRegisterValue(700, 5);
    Memory.SetRegisterCell(700, InfoCol, "dropped");
    Memory.SetRegisterCell(501, InfoCol, "dropped with the row it becomes the spare of");

    Memory.SetNumRegisters(500);
    // A start beyond the new count keeps all remaining rows; the 501 rows are 500 registers and
    // the spare one.
    Memory.FillRegisters(false, 1000);
    EXPECT_EQ(Memory.RegisterRowCount(), 501);
    EXPECT_THAT(Memory.RegisterRow(500),
        ElementsAre("499", "1234", "1234", "1234", "1.7292023E-42", "04D2", "0000010011010010", "kept"));
    // The new spare row is labelled but empty, so register 500's high word reads 0.
    EXPECT_THAT(Memory.RegisterRow(501), ElementsAre("500", "", "", "0", "0", "", "", ""));

    Memory.SetNumRegisters(1000);
    // Rows 1 to 500 are kept and 501 to 1000 are built new, so the value and note once in row 700
    // do not return.
    Memory.FillRegisters(false, 500);
    EXPECT_EQ(Memory.RegisterRowCount(), 1001);
    EXPECT_EQ(Memory.GetRegisterValue(500), 1234);
    EXPECT_EQ(Cell(500, InfoCol), "kept");
    EXPECT_THAT(Memory.RegisterRow(700), ElementsAre("699", "0", "0", "0", "0", "0000", Zeros16, ""));
    EXPECT_THAT(Memory.RegisterRow(1001), ElementsAre("1000", "", "", "0", "0", "", "", ""));

    // A start below 0 rebuilds from the first row rather than reaching before it.
    Memory.FillRegisters(false, -3);
    // Values are reset from the first row on, but the note stays, since the first argument is
    // false and row 500 was never cut.
    EXPECT_EQ(Memory.GetRegisterValue(500), 0);
    EXPECT_EQ(Cell(500, InfoCol), "kept");
}

TEST_F(SlaveMemoryTest, FillRegistersCompletesTheTableBeforeReportingABadKeptValue)
{
    Memory.SetNumRegisters(10);
    Memory.FillRegisters(true, 0);
    // Row 10 is below the start of the coming fill, so its text is kept and then fails to convert.
    Memory.SetRegisterCell(10, ValueCol, "abc");

    Memory.SetNumRegisters(20);
    // The error must come after the new rows and the spare row are complete, or the table would be
    // left half built.
    EXPECT_THROW(Memory.FillRegisters(false, 10), EConvertError);
    EXPECT_EQ(Memory.RegisterRowCount(), 21);
    EXPECT_THAT(Memory.RegisterRow(20), ElementsAre("19", "0", "0", "0", "0", "0000", Zeros16, ""));
    EXPECT_THAT(Memory.RegisterRow(21), ElementsAre("20", "", "", "0", "0", "", "", ""));
    EXPECT_EQ(Cell(10, ValueCol), "abc");
}

TEST_F(SlaveMemoryTest, FillBitsRebuildsFromStart)
{
    // Starts with more rows than the bit count and with junk in each column, so the fill must both
    // cut the table to 500 and replace every text.
    Memory.LoadBitRows(std::vector<std::vector<std::string>>(600, { "x", "1", "note" }));
    Memory.FillBits(true, 0);
    ASSERT_EQ(Memory.BitRowCount(), 500);
    for (int32_t b = 1; b <= 500; ++b)
        ASSERT_THAT(Memory.BitRow(b), ElementsAre(std::to_string(b - 1), "0", "")) << b;

    Memory.SetBitValue(3, true);
    Memory.SetBitCell(3, BitInfoCol, "kept");
    Memory.SetBitCell(15, BitInfoCol, "dropped");
    Memory.SetNumBits(10);
    // The shrink cuts row 15, so growing again must bring it back empty; row 3 lies below both
    // starts and keeps its value and note.
    Memory.FillBits(false, 500);
    EXPECT_EQ(Memory.BitRowCount(), 10);
    Memory.SetNumBits(20);
    Memory.FillBits(false, 10);
    EXPECT_THAT(Memory.BitRow(3), ElementsAre("2", "1", "kept"));
    EXPECT_THAT(Memory.BitRow(15), ElementsAre("14", "0", ""));
}

TEST_F(SlaveMemoryTest, ClearedTablesLeaveNoTextBehindWhenTheyGrowAgain)
{
    Memory.SetRegisterValue(500, 9);
    Memory.SetRegisterCell(500, InfoCol, "old");
    Memory.SetBitValue(200, true);
    Memory.SetBitCell(200, BitInfoCol, "old");

    Memory.ClearRegisterTable();
    Memory.ClearBitTable();
    // One empty row is the smallest table, for registers and bits alike.
    EXPECT_EQ(Memory.RegisterRowCount(), 1);
    EXPECT_EQ(Memory.BitRowCount(), 1);
    EXPECT_EQ(Memory.RegisterRow(1), std::vector<std::string>(RegisterColCount));
    EXPECT_EQ(Memory.BitRow(1), std::vector<std::string>(BitColCount));

    // Changing the row count alone adds rows without labels or zeros, so text left over from
    // before the clearing would be visible.
    Memory.SetRegisterRowCount(1001);
    EXPECT_EQ(Memory.RegisterRow(500), std::vector<std::string>(RegisterColCount));

    // Rows cut by a shrink are gone just the same.
    Memory.FillRegisters(false, 0);
    Memory.SetRegisterCell(900, InfoCol, "cut");
    Memory.SetRegisterRowCount(10);
    Memory.SetRegisterRowCount(1001);
    EXPECT_EQ(Cell(900, InfoCol), "");
}

TEST_F(SlaveMemoryTest, LoadedRowsKeepEveryTextExactly)
{
    // The columns disagree with each other and many are no valid numbers, so a load that rendered
    // or normalised a cell would change at least one of them.
    const std::vector<std::vector<std::string>> rows = {
        { "0", "abc", "-1", "x", "1.0", "00ff", "101", "note;with \"quotes\"" },
        { "1", "70000", "65535", "74565", "1E+20", "FFFF", Ones16, "" },
        { "02", "$10", "+1", "2147483648", "nan", "0x10", "", " " },
        { " 3", "-1", "-32769", "-0", "-NAN", "FFFFF", "0000000000000002", "x" },
        { "4", "0", "0", "0", "0", "0000", Zeros16, "" },
        { "5", "", "", "", "", "", "", "" },
    };
    auto loaded = rows;
    // Has two columns more than the table, which are dropped; the next row has just one, and its
    // missing cells become empty.
    loaded.push_back({ "6", "1", "1", "1", "1E-45", "0001", "0000000000000001", "", "beyond", "columns" });
    loaded.push_back({ "7" });
    Memory.LoadRegisterRows(loaded);

    ASSERT_EQ(Memory.RegisterRowCount(), 8);
    for (size_t r = 0; r < rows.size(); ++r)
        EXPECT_EQ(Memory.RegisterRow(static_cast<int32_t>(r + 1)), rows[r]) << r + 1;
    EXPECT_THAT(Memory.RegisterRow(7), ElementsAre("6", "1", "1", "1", "1E-45", "0001", "0000000000000001", ""));
    EXPECT_THAT(Memory.RegisterRow(8), ElementsAre("7", "", "", "", "", "", "", ""));
}

// What a "Value" text loaded from a file reads as: a number, or a conversion error.
struct TValueTextCase {
    const char* Text;
    std::optional<uint16_t> Read; ///< GetRegisterValue; none: EConvertError
    std::optional<uint16_t> ViewRead; ///< as the two-register views read it; none: EConvertError
};

// Joins the filled memory with one text per run; each test loads its own three rows over the
// filled ones.
class StoredValueTextTest : public SlaveMemoryTest, public ::testing::WithParamInterface<TValueTextCase> { };

TEST_P(StoredValueTextTest, ReadsAsItsLow16BitsOrFails)
{
    const TValueTextCase& c = GetParam();
    // The text sits in register 2, between a row that reads it as its high word and the spare row.
    Memory.LoadRegisterRows({ { "0", "0" }, { "1", c.Text }, { "2", "0" } });
    Memory.SetNumRegisters(2);

    if (c.Read)
        EXPECT_EQ(Memory.GetRegisterValue(2), *c.Read);
    else
        EXPECT_THROW(Memory.GetRegisterValue(2), EConvertError);

    if (c.ViewRead) {
        // Refreshing row 2 also renders row 1, where register 1 is 0 and the text supplies the
        // high word. For "-1" that is 65535 * 65536, or -65536 as a signed number.
        Memory.RefreshDWord(2);
        EXPECT_EQ(Memory.RegisterCell(1, DWordCol), std::to_string(static_cast<int32_t>(65536u * *c.ViewRead)));
    } else {
        EXPECT_THROW(Memory.RefreshDWord(2), EConvertError);
    }
    // Reading must not tidy the stored text: "$10" stays "$10" although it reads as 16.
    EXPECT_EQ(Memory.RegisterCell(2, ValueCol), c.Text);
}

// Numbers are cut to 16 bits, so 70000 gives 70000 - 65536 = 4464. Empty text is an error when
// read as a register but 0 in a view, which the empty spare row depends on. Leading blanks are
// refused.
INSTANTIATE_TEST_SUITE_P(Texts, StoredValueTextTest,
    ::testing::ValuesIn(std::vector<TValueTextCase> {
        // text            get           views
        { "12", 12, 12 },
        { "70000", 4464, 4464 },
        { "-1", 65535, 65535 },
        { "$10", 16, 16 },
        { "0x1F", 31, 31 },
        { "007", 7, 7 },
        { "", std::nullopt, 0 },
        { "abc", std::nullopt, std::nullopt },
        { "1.5", std::nullopt, std::nullopt },
        { " 1", std::nullopt, std::nullopt },
        { "99999999999", std::nullopt, std::nullopt },
    }));

TEST_F(SlaveMemoryTest, ABadNeighbourFailsTheWriteAfterItsOwnRowIsWritten)
{
    Memory.SetRegisterCell(4, ValueCol, "abc");
    MarkViewsStale({ 4, 5, 6 });

    // Of the refreshed rows only row 4 uses register 4, as its pair is 4 and 5. Its failure is
    // held back until rows 5 and 6 are done, and then thrown.
    EXPECT_THROW(Memory.SetRegisterValue(5, 7), EConvertError);
    EXPECT_EQ(Memory.GetRegisterValue(5), 7);
    EXPECT_EQ(Cell(5, WordCol), "7");
    EXPECT_EQ(Cell(5, HexCol), "0007");
    // Only the row that reads the bad text keeps its old views.
    EXPECT_EQ(Cell(4, DWordCol), "stale");
    EXPECT_EQ(Cell(5, DWordCol), "7");
    EXPECT_EQ(Cell(6, DWordCol), "0");

    try {
        Memory.GetRegisterValue(4);
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        // The message has to contain the offending text so that the cell can be found.
        EXPECT_THAT(e.what(), ::testing::HasSubstr("abc"));
    }
}

TEST(SlaveMemoryBatchTest, ABatchLeavesEveryCellAsSingleWritesDo)
{
    // Every byte order, the edited row keeping its views, the last register and its
    // spare row, a batch starting before register 1 and one reaching past N.
    for (const TByteOrder order : { TByteOrder::CDAB, TByteOrder::ABCD, TByteOrder::BADC, TByteOrder::DCBA }) {
        // Both memories get the same preparation, so any difference in the end comes from the way
        // the values were written.
        TSlaveMemory batch, single;
        for (TSlaveMemory* memory : { &batch, &single }) {
            memory->SetNumRegisters(300);
            memory->FillRegisters(true, 0);
            memory->SetByteOrder(order);
            memory->SetRegisterCell(50, InfoCol, "kept note");
            // Row 20 lies inside the first batch, which must leave its views alone just as single
            // writes do.
            memory->SetEditMarker(ValueCol, 20, true);
        }
        std::vector<uint16_t> words(300);
        // The multiplier is odd, so the low 16 bits differ for all 300 items and a value in the
        // wrong row cannot go unnoticed.
        for (size_t i = 0; i < words.size(); ++i)
            words[i] = static_cast<uint16_t>(i * 2654435761u);
        for (const auto& [regNo, count] :
            std::vector<std::pair<int32_t, int32_t>> { { 10, 256 }, { -3, 9 }, { 290, 40 } }) {
            // The first batch fills registers 10 to 265. The second starts at -3, so its first
            // four items are dropped and register 1 takes item 4. The third ends at 329, so 11 of
            // its 40 items land.
            batch.SetRegisterValues(regNo, count, words.data());
            for (int32_t i = 0; i < count; ++i)
                single.SetRegisterValue(regNo + i, words[static_cast<size_t>(i)]);
        }
        ASSERT_EQ(batch.RegisterRowCount(), single.RegisterRowCount());
        for (int32_t row = 1; row <= batch.RegisterRowCount(); ++row)
            ASSERT_EQ(batch.RegisterRow(row), single.RegisterRow(row)) << "row " << row;
    }
}

TEST_F(SlaveMemoryTest, BatchesStopAtTheFirstConversionErrorWithTheEarlierItemsDone)
{
    Memory.SetRegisterCell(10, ValueCol, "abc");

    uint16_t read[4] = { 0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE };
    Memory.SetRegisterCell(8, ValueCol, "80");
    EXPECT_THROW(Memory.GetRegisterValues(8, 4, read), EConvertError);
    // Items are stored as they are read: 80 and 0 arrive, register 10 fails, and the last two
    // entries keep their preset value.
    EXPECT_THAT(read, ElementsAre(80, 0, 0xEEEE, 0xEEEE));

    // Register 8's refresh reaches row 9, whose views read register 10: the second item
    // fails after being stored and the third is never written.
    const uint16_t words[5] = { 1, 2, 3, 4, 5 };
    // The first item succeeds because refreshing around register 7 ends with row 8, whose pair is
    // registers 8 and 9.
    EXPECT_THROW(Memory.SetRegisterValues(7, 5, words), EConvertError);
    EXPECT_EQ(Memory.GetRegisterValue(7), 1);
    EXPECT_EQ(Memory.GetRegisterValue(8), 2);
    EXPECT_EQ(Memory.GetRegisterValue(9), 0);
    EXPECT_EQ(Cell(10, ValueCol), "abc");
    EXPECT_EQ(Memory.GetRegisterValue(11), 0);
}

struct TBitTextCase {
    const char* Text;
    std::optional<bool> Read; ///< none: EConvertError
};

// Reuses the filled memory, so bit 1 exists and its text can be replaced directly.
class BitTextTest : public SlaveMemoryTest, public ::testing::WithParamInterface<TBitTextCase> { };

TEST_P(BitTextTest, ReadsNumbersAndBooleanWords)
{
    Memory.SetBitCell(1, BitBinaryCol, GetParam().Text);
    if (GetParam().Read)
        EXPECT_EQ(Memory.GetBitValue(1), *GetParam().Read);
    else
        EXPECT_THROW(Memory.GetBitValue(1), EConvertError);
    // Reading leaves the text as it was, even when it cannot be converted.
    EXPECT_EQ(Memory.BitCell(1, BitBinaryCol), GetParam().Text);
}

// Any number other than 0 counts as true, "-1" included, and the two words are taken in either
// case. Empty text is an error, not false.
INSTANTIATE_TEST_SUITE_P(Texts, BitTextTest,
    ::testing::ValuesIn(std::vector<TBitTextCase> {
        { "1", true },
        { "0", false },
        { "5", true },
        { "-1", true },
        { "$0", false },
        { "TRUE", true },
        { "false", false },
        { "yes", std::nullopt },
        { "abc", std::nullopt },
        { "", std::nullopt },
    }));

TEST(SlaveMemoryRows, RowsTheTableLacksAreOutOfRange)
{
    TSlaveMemory memory;
    // The table has not been filled, so register 5 is within the count but has no row: the write
    // is dropped and the read gives 0, without an error.
    memory.SetRegisterValue(5, 1);
    EXPECT_EQ(memory.GetRegisterValue(5), 0);
    EXPECT_EQ(memory.RegisterRowCount(), 1);
    // The one row there is holds no text, which is no number.
    EXPECT_THROW(memory.GetRegisterValue(1), EConvertError);

    memory.LoadBitRows({ { "0", "1" }, { "1", "0" }, { "2", "1" } });
    // Ten is within the bit count, but only three rows were loaded; the write must not extend the
    // table.
    memory.SetBitValue(10, true);
    EXPECT_FALSE(memory.GetBitValue(10));
    EXPECT_TRUE(memory.GetBitValue(3));
    EXPECT_EQ(memory.BitRowCount(), 3);
}

TEST(SlaveMemoryRows, ServesTheWholeModbusAddressRange)
{
    TSlaveMemory memory;
    // Counts above 65535 are limited to that value, which keeps every register number within 16
    // bits.
    memory.SetNumRegisters(70000);
    memory.SetNumBits(70000);
    ASSERT_EQ(memory.NumRegisters(), 65535);
    ASSERT_EQ(memory.NumBits(), 65535);
    memory.FillRegisters(true, 0);
    memory.FillBits(true, 0);
    EXPECT_EQ(memory.RegisterRowCount(), 65536);
    EXPECT_EQ(memory.RegisterCell(65536, NoCol), "65535");

    memory.SetRegisterDValue(65534, 0x12345678);
    uint16_t read[125];
    // Item 123 is register 65411 + 123 = 65534 and holds the low half; item 124 is the last
    // register with the high half.
    memory.GetRegisterValues(65411, 125, read);
    EXPECT_EQ(read[123], 0x5678);
    EXPECT_EQ(read[124], 0x1234);
    // The last register holds 0x1234, which is 4660, and the empty spare row adds 0 as the high
    // word.
    EXPECT_EQ(memory.RegisterCell(65535, DWordCol), "4660");

    memory.SetBitValue(65535, true);
    EXPECT_TRUE(memory.GetBitValue(65535));
    EXPECT_EQ(memory.BitCell(65535, BitNoCol), "65534");

    // A negative count acts as none, which leaves the spare row alone as row 1.
    memory.SetNumRegisters(-1);
    memory.FillRegisters(true, 0);
    EXPECT_THAT(memory.RegisterRow(1), ElementsAre("0", "", "", "0", "0", "", "", ""));
}

TEST_F(SlaveMemoryTest, ChangesNameTheRowsWrittenSinceTheLastCall)
{
    // The fill in SetUp is reported here. Taking the changes also clears them, so the next call
    // starts from nothing.
    EXPECT_TRUE(Memory.TakeChanges().Reshaped);

    const uint64_t before = Memory.ChangeCount();
    Memory.SetRegisterValue(5, 1);
    Memory.SetRegisterCell(9, InfoCol, "x");
    Memory.SetBitValue(3, true);
    EXPECT_GT(Memory.ChangeCount(), before);

    TMemoryChanges changes = Memory.TakeChanges();
    EXPECT_FALSE(changes.Reshaped);
    // Writing register 5 also names rows 4 and 6, whose views were refreshed; the note in row 9
    // names that row alone.
    EXPECT_THAT(changes.RegisterRows, ElementsAre(4, 5, 6, 9));
    EXPECT_THAT(changes.BitRows, ElementsAre(3));

    const uint64_t afterWrites = Memory.ChangeCount();
    uint16_t read[10];
    Memory.GetRegisterValues(1, 10, read);
    Memory.RegisterRow(5);
    changes = Memory.TakeChanges();
    EXPECT_THAT(changes.RegisterRows, IsEmpty());
    EXPECT_THAT(changes.BitRows, IsEmpty());
    // Reads must not move the count, or a caller comparing counts would see changes where there
    // are none.
    EXPECT_EQ(Memory.ChangeCount(), afterWrites);

    Memory.LoadRegisterRows({ { "0", "1" } });
    // Loading replaces the whole table, so it is reported as a reshape.
    EXPECT_TRUE(Memory.TakeChanges().Reshaped);
    EXPECT_GT(Memory.ChangeCount(), afterWrites);
}

} // namespace

TEST_F(SlaveMemoryTest, EveryByteOrderLaysWideValuesOverTheRegistersAndReadsThemBack)
{
    // The words of each value as they should lie in the registers. For BADC, 0x3FC00000 splits
    // into 3FC0 and 0000, and swapping the bytes gives C03F and 0000; DCBA also reverses the
    // words.
    const struct {
        TByteOrder Order;
        std::array<uint16_t, 2> Float; // 1.5f, 0x3FC00000
        std::array<uint16_t, 4> Wide; // 0x0102030405060708
    } cases[] = {
        { TByteOrder::ABCD, { 0x3FC0, 0x0000 }, { 0x0102, 0x0304, 0x0506, 0x0708 } },
        { TByteOrder::CDAB, { 0x0000, 0x3FC0 }, { 0x0708, 0x0506, 0x0304, 0x0102 } },
        { TByteOrder::BADC, { 0xC03F, 0x0000 }, { 0x0201, 0x0403, 0x0605, 0x0807 } },
        { TByteOrder::DCBA, { 0x0000, 0xC03F }, { 0x0807, 0x0605, 0x0403, 0x0201 } },
    };
    for (const auto& [order, floatWords, wideWords] : cases) {
        SCOPED_TRACE(ByteOrderName(order));
        Memory.SetByteOrder(order);
        Memory.SetRegisterFValue(10, 1.5f);
        EXPECT_EQ(Memory.GetRegisterValue(10), floatWords[0]);
        EXPECT_EQ(Memory.GetRegisterValue(11), floatWords[1]);
        EXPECT_EQ(Cell(10, FloatCol), "1.5");
        EXPECT_EQ(Memory.GetRegisterDValue(10), 0x3FC00000u);
        // The third value is the 64-bit pattern and the second the number of registers it covers.
        // All eight bytes differ, so any misplaced one shows.
        Memory.SetRegisterBits(20, 4, 0x0102030405060708);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Memory.GetRegisterValue(20 + i), wideWords[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(Memory.GetRegisterBits(20, 4), 0x0102030405060708u);
    }
    // A value reaching past the last register keeps what fits; one starting before the
    // first register lands nowhere.
    Memory.SetRegisterBits(N - 1, 4, 0x0102030405060708);
    EXPECT_EQ(Memory.GetRegisterValue(N - 1), 0x0807);
    EXPECT_EQ(Memory.GetRegisterValue(N), 0x0605);
    // DCBA is still in force from the last round. The two lowest words fitted, and the lost upper
    // ones read as 0.
    EXPECT_EQ(Memory.GetRegisterBits(N - 1, 4), 0x0000000005060708u);
    // Every bit is set, so any word spilling into register 1 would make it non-zero.
    Memory.SetRegisterBits(0, 4, ~uint64_t { 0 });
    EXPECT_EQ(Memory.GetRegisterValue(1), 0);
}
