/*
 * Exercises the in-memory unit table and its helpers for cutting paths and parsing units. An edit
 * runs in a cycle: Insert or Edit opens one row, SetUnit and SetConfigFile change it, and Post,
 * Cancel or FinishEdit ends it. While it is open, RowCount and CellText show the pending row in
 * place, whereas Rows holds posted rows only. Posting sorts the table again, so row indexes may
 * shift.
 */
#include "dispatcher/core/UnitTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Repeat(const std::string& Piece, size_t Count)
{
    std::string text;
    for (size_t i = 0; i < Count; ++i)
        text += Piece;
    return text;
}

struct TCutCase {
    const char* Name;
    std::string Path;
    std::string Expected;
};

class CutConfigFileTest : public ::testing::TestWithParam<TCutCase> { };

TEST_P(CutConfigFileTest, KeepsEightyCharacters)
{
    EXPECT_EQ(CutConfigFile(GetParam().Path), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Paths, CutConfigFileTest,
    ::testing::ValuesIn(std::vector<TCutCase> {
        { "Empty", "", "" },
        { "Eighty", Repeat("a", 80), Repeat("a", 80) },
        { "EightyOne", Repeat("a", 80) + "b", Repeat("a", 80) },
        // 80 two-byte characters are 160 bytes: counted as characters, not bytes.
        { "EightyUmlauts", Repeat("\xC3\xBC", 80), Repeat("\xC3\xBC", 80) },
        { "EightyOneUmlauts", Repeat("\xC3\xBC", 81), Repeat("\xC3\xBC", 80) },
        // A four-byte character in position 80 stays whole; the one after it goes.
        { "WideAtTheEdge", Repeat("a", 79) + "\xF0\x9F\x98\x80" + "\xF0\x9F\x98\x80",
            Repeat("a", 79) + "\xF0\x9F\x98\x80" },
    }),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(ParseUnitTest, TakesSignedDecimalIntegersOnly)
{
    EXPECT_EQ(ParseUnit("7"), 7);
    EXPECT_EQ(ParseUnit("-3"), -3);
    EXPECT_EQ(ParseUnit("+12"), 12);
    EXPECT_EQ(ParseUnit("2147483647"), 2147483647);
    // 2147483648 is one past the largest 32-bit signed value and must give no unit instead of
    // wrapping round. Blanks on either side are refused, not trimmed.
    for (const char* text : { "", " 7", "7 ", "$10", "0x10", "1.5", "seven", "+", "-", "+-1", "2147483648" })
        EXPECT_EQ(ParseUnit(text), std::nullopt) << text;
}

// Reads through CellText, so a pending edit is part of the result. An empty unit leaves nothing
// before the colon, as in ":c".
std::vector<std::string> Units(const TUnitTable& Table)
{
    std::vector<std::string> units;
    for (size_t row = 0; row < Table.RowCount(); ++row)
        units.push_back(Table.CellText(row, UnitCol) + ":" + Table.CellText(row, ConfigFileCol));
    return units;
}

TEST(UnitTableTest, LoadSortsStablyWithEmptyUnitsFirst)
{
    TUnitTable table;
    // Rows with equal units keep their loaded order: "a" stays ahead of "d" for unit 7. A negative
    // unit comes after the empty ones and before 2.
    table.Load(
        { { 7, "a" }, { 2, "b" }, { std::nullopt, "c" }, { 7, "d" }, { -1, "e" }, { 2, "f" }, { std::nullopt, "g" } });
    EXPECT_TRUE(table.IsOpen());
    EXPECT_EQ(Units(table), (std::vector<std::string> { ":c", ":g", "-1:e", "2:b", "2:f", "7:a", "7:d" }));
}

TEST(UnitTableTest, LoadCutsLongPaths)
{
    TUnitTable table;
    table.Load({ { 1, Repeat("x", 81) } });
    EXPECT_EQ(table.Rows()[0].ConfigFile, Repeat("x", 80));
}

TEST(UnitTableTest, PostedRowMovesToItsPlaceAfterEqualUnits)
{
    TUnitTable table;
    table.Load({ { 1, "a" }, { 3, "b" }, { 3, "c" }, { 9, "d" } });
    // The blank row takes index 0 and pushes unit 1 to index 1. It counts in RowCount at once,
    // though it is not posted yet.
    table.Insert(0);
    EXPECT_EQ(table.RowCount(), 5u);
    EXPECT_EQ(table.CellText(0, UnitCol), "");
    EXPECT_EQ(table.CellText(1, UnitCol), "1");
    table.SetUnit(3);
    table.SetConfigFile("new");
    // Inserted at the top, the new row still sorts before the two older rows of unit 3:
    // the sort is stable over the order the rows had when posted.
    EXPECT_EQ(table.Post(), 1u);
    EXPECT_EQ(Units(table), (std::vector<std::string> { "1:a", "3:new", "3:b", "3:c", "9:d" }));

    table.Edit(0);
    table.SetUnit(5);
    // Post returns the new index of the row: 5:a passes the three rows of unit 3 and stops at 3,
    // ahead of 9:d.
    EXPECT_EQ(table.Post(), 3u);
    EXPECT_EQ(Units(table), (std::vector<std::string> { "3:new", "3:b", "3:c", "5:a", "9:d" }));
    EXPECT_FALSE(table.Editing());
}

TEST(UnitTableTest, EditShowsInPlaceAndCountsOnlyOncePosted)
{
    TUnitTable table;
    table.Load({ { 1, "a" }, { 2, "b" } });
    table.Insert(1);
    table.SetUnit(4);
    EXPECT_EQ(Units(table), (std::vector<std::string> { "1:a", "4:", "2:b" }));
    // Three rows are shown, but the pending one is not in Rows until Post, so Cancel has nothing
    // to undo there.
    EXPECT_EQ(table.Rows().size(), 2u);
    table.Cancel();
    EXPECT_EQ(Units(table), (std::vector<std::string> { "1:a", "2:b" }));

    table.Edit(1);
    table.SetConfigFile("changed");
    EXPECT_EQ(table.CellText(1, ConfigFileCol), "changed");
    EXPECT_EQ(table.Rows()[1].ConfigFile, "b");
}

TEST(UnitTableTest, FinishEditPostsChangesAndDropsAnUntouchedNewRow)
{
    TUnitTable table;
    table.Open();
    table.Insert(0);
    // No field was set since Insert, so the row is dropped and leaves no blank entry behind.
    table.FinishEdit();
    EXPECT_EQ(table.RowCount(), 0u);

    table.Insert(0);
    // Setting one field is enough to make the row worth keeping, even with its unit still empty.
    table.SetConfigFile("p.RSIM");
    table.FinishEdit();
    ASSERT_EQ(table.Rows().size(), 1u);
    EXPECT_EQ(table.Rows()[0], (TUnitRow { std::nullopt, "p.RSIM" }));

    // Starting another edit ends the one in progress the same way.
    table.Edit(0);
    table.SetUnit(8);
    table.Insert(0);
    EXPECT_EQ(table.Rows()[0].Unit, 8);
}

TEST(UnitTableTest, DeleteRemovesTheShownRowAndDropsTheEditInProgress)
{
    TUnitTable table;
    table.Load({ { 1, "a" }, { 2, "b" }, { 3, "c" } });
    table.Insert(1);
    table.SetUnit(9);
    // The index counts rows as shown: 1:a, the pending 9, 2:b, 3:c. The pending 9 is thrown away,
    // not posted.
    table.Delete(2); // "2:b", shown below the new row
    EXPECT_FALSE(table.Editing());
    EXPECT_EQ(Units(table), (std::vector<std::string> { "1:a", "3:c" }));
    table.Insert(1);
    table.Delete(1); // the new row itself
    EXPECT_EQ(Units(table), (std::vector<std::string> { "1:a", "3:c" }));
    // With Edit the row was already posted, so Delete removes the row itself and not just the
    // edit.
    table.Edit(1);
    table.Delete(1);
    EXPECT_EQ(Units(table), (std::vector<std::string> { "1:a" }));
    // One row is left, so index 1 is past the end and throws.
    EXPECT_THROW(table.Delete(1), ETableError);
}

TEST(UnitTableTest, ClosedTableHoldsNothingAndTakesNoEdit)
{
    TUnitTable table;
    EXPECT_FALSE(table.IsOpen());
    EXPECT_THROW(table.Insert(0), ETableError);
    // Load also opens the table; no call to Open is needed first.
    table.Load({ { 1, "a" } });
    table.Edit(0);
    table.Close();
    EXPECT_FALSE(table.IsOpen());
    EXPECT_EQ(table.RowCount(), 0u);
    EXPECT_FALSE(table.Editing());
    // Close ended the edit along with the table, so a late setter has no row to write to and
    // throws.
    EXPECT_THROW(table.SetUnit(1), ETableError);
}

} // namespace
