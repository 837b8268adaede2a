/*
 * Checks the text form of the unit table, from single lines through whole texts to files on disk.
 * The line cases go both ways, row to text and back, while the parser tests feed texts the writer
 * would not produce and pin down what is still read from them. The file tests add line ends,
 * encodings and the error for a missing file.
 */
#include "dispatcher/core/UnitTableFile.h"

#include "common/base/Errors.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row and its exact text. Line carries no line end, and Name becomes the end of the test's
// name.
struct TLineCase {
    const char* Name;
    std::optional<int32_t> Unit;
    const char* ConfigFile;
    const char* Line;
};

class UnitTableLineTest : public ::testing::TestWithParam<TLineCase> { };

TEST_P(UnitTableLineTest, WritesAndReadsBack)
{
    const TLineCase& c = GetParam();
    const TUnitRow row { c.Unit, c.ConfigFile };
    EXPECT_EQ(UnitTableLine(row), c.Line);
    // Exactly one row must come back even when the path itself holds a line break: inside quotes
    // it does not end the row.
    const auto rows = ParseUnitTable(std::string(c.Line) + "\r\n");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], row);
}

// A path is quoted only when it holds a comma, a quote or a line end; spaces do not count. Quotes
// inside are doubled, so a path that starts with one begins with three in the file.
INSTANTIATE_TEST_SUITE_P(Quoting, UnitTableLineTest,
    ::testing::ValuesIn(std::vector<TLineCase> {
        { "Plain", 3, "/plant/pump.RSIM", "3,/plant/pump.RSIM" },
        { "Spaces", 3, "/my plant/pump one.RSIM", "3,/my plant/pump one.RSIM" },
        { "EmptyUnit", std::nullopt, "p.RSIM", ",p.RSIM" },
        { "EmptyPath", 4, "", "4," },
        { "Comma", 4, "/plant/a,b.RSIM", "4,\"/plant/a,b.RSIM\"" },
        { "Quote", 5, "say \"hi\".RSIM", "5,\"say \"\"hi\"\".RSIM\"" },
        { "LeadingQuote", 5, "\"q.RSIM", "5,\"\"\"q.RSIM\"" },
        { "LineFeed", 6, "a\nb.RSIM", "6,\"a\nb.RSIM\"" },
        { "CarriageReturn", 6, "a\r\nb.RSIM", "6,\"a\r\nb.RSIM\"" },
        { "NegativeUnit", -2, "n.RSIM", "-2,n.RSIM" },
        { "Umlaut", 7, "/Anlage/Pumpe-\xC3\xBC.RSIM", "7,/Anlage/Pumpe-\xC3\xBC.RSIM" },
    }),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(ParseUnitTableTest, ReadsEveryLineEndAndSkipsEmptyLines)
{
    // CR LF, LF and CR each end a line, and the last line needs no end. The blank lines give no
    // rows, so units 1 to 5 still pair with a to e.
    const auto rows = ParseUnitTable("1,a\r\n\r\n2,b\n3,c\r4,d\n\n5,e");
    ASSERT_EQ(rows.size(), 5u);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].Unit, static_cast<int32_t>(i + 1));
        EXPECT_EQ(rows[i].ConfigFile, std::string(1, static_cast<char>('a' + i)));
    }
}

TEST(ParseUnitTableTest, NonIntegerUnitsReadAsEmpty)
{
    // A unit must be a plain integer: the hexadecimal form, the leading space and the decimal
    // point are each refused. The row is kept without a unit rather than dropped.
    const auto rows = ParseUnitTable("x,a\n$10,b\n 7,c\n1.0,d\n\"8\",e\n");
    ASSERT_EQ(rows.size(), 5u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(rows[i].Unit, std::nullopt) << i;
    EXPECT_EQ(rows[4].Unit, 8); // a quoted field loses its quotes first
}

TEST(ParseUnitTableTest, OddLinesKeepWhatCanBeRead)
{
    // A missing path reads as empty, a third field is ignored, and so is text after a closing
    // quote.
    const auto rows = ParseUnitTable("9\n1,a,extra\n2,\"q\"tail\n3,\"unterminated,path\n");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (TUnitRow { 9, "" }));
    EXPECT_EQ(rows[1], (TUnitRow { 1, "a" }));
    EXPECT_EQ(rows[2], (TUnitRow { 2, "q" }));
    // An open quote runs to the end of the text, line end included.
    EXPECT_EQ(rows[3], (TUnitRow { 3, "unterminated,path\n" }));
}

TEST(UnitTableFileTest, WritesCrLfLinesThatReadBack)
{
    TTempFolder folder;
    const std::string file = folder / "plant.RRLY-D";
    // The file keeps the rows as given, unsorted and with unit 1 twice.
    PutFile(file, UnitTableFileBytes({ { 1, "a.RSIM" }, { std::nullopt, "x,y" }, { 1, "b.RSIM" } }));
    EXPECT_EQ(FileBytes(file), "1,a.RSIM\r\n,\"x,y\"\r\n1,b.RSIM\r\n");
    EXPECT_EQ(
        ReadUnitTableFile(file), (std::vector<TUnitRow> { { 1, "a.RSIM" }, { std::nullopt, "x,y" }, { 1, "b.RSIM" } }));

    EXPECT_EQ(UnitTableFileBytes({}), "");
}

TEST(UnitTableFileTest, ReadsByTheTextFileEncodingRules)
{
    TTempFolder folder;
    const std::string file = folder / "t.RRLY-D";
    // The lone byte FC is not valid UTF-8, so the text is read as Windows-1252 and the path comes
    // back as UTF-8, C3 BC.
    PutFile(file, "1,C:\\Anlage\\Pumpe\xFC.RSIM\r\n"); // Windows-1252
    EXPECT_EQ(ReadUnitTableFile(file)[0].ConfigFile, "C:\\Anlage\\Pumpe\xC3\xBC.RSIM");
    // The length is given because the text holds NUL bytes and would otherwise end at the first
    // one: 2 bytes of mark and 5 characters of 2 bytes make 12.
    PutFile(file,
        std::string("\xFF\xFE"
                    "2\0,\0p\0\r\0\n\0",
            12)); // UTF-16LE with its mark
    EXPECT_EQ(ReadUnitTableFile(file), (std::vector<TUnitRow> { { 2, "p" } }));
}

TEST(UnitTableFileTest, MissingFileThrowsNamingIt)
{
    TTempFolder folder;
    try {
        ReadUnitTableFile(folder / "none.RRLY-D");
        // Reached only when nothing was thrown.
        FAIL() << "no error";
    } catch (const EFileError& error) {
        EXPECT_NE(std::string(error.what()).find("none.RRLY-D"), std::string::npos);
    }
}

} // namespace
