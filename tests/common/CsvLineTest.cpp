/*
 * Checks splitting a semicolon-separated line into fields and joining cells back into a line. The
 * join cases run in both directions, so a cell must be quoted wherever splitting would otherwise
 * change it.
 */
#include "common/files/CsvLine.h"

#include <gtest/gtest.h>

struct TSplitLineCase {
    const char* Name;
    const char* Line;
    std::vector<std::string> Fields;
};

class SplitTableLineTest : public ::testing::TestWithParam<TSplitLineCase> { };

TEST_P(SplitTableLineTest, FollowsTheScanOnceRules)
{
    EXPECT_EQ(SplitTableLine(GetParam().Line), GetParam().Fields);
}

// Only a quote at the start of a field is removed together with its partner, and text after the
// partner is dropped. Quotes further in stay, yet a separator between them does not split: x"a;b"y
// is one field.
INSTANTIATE_TEST_SUITE_P(Lines, SplitTableLineTest,
    ::testing::ValuesIn(std::vector<TSplitLineCase> {
        { "Plain", "0;5;Pump", { "0", "5", "Pump" } },
        { "TrailingSeparatorGivesEmptyLastField", "0;", { "0", "" } },
        { "EmptyLineIsOneEmptyField", "", { "" } },
        { "QuotedSeparator", "\"a;b\";c", { "a;b", "c" } },
        { "DoubledQuotesMadeSingle", "\"say \"\"hi\"\"\";c", { "say \"hi\"", "c" } },
        { "TextAfterClosingQuoteDropped", "\"ab\"xyz;c", { "ab", "c" } },
        { "QuotesInsideAFieldStayAndShieldSeparators", "x\"a;b\"y;c", { "x\"a;b\"y", "c" } },
        { "UnclosedQuoteRunsToTheEnd", "\"open;c", { "open;c" } },
        { "EmptyQuotedField", "\"\";\"\"", { "", "" } },
    }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(SplitTableLine, KeepsOnlyTheTablesColumns)
{
    // The second argument caps the fields at 3 but does not pad: 0;1 stays two fields.
    EXPECT_EQ(SplitTableLine("0;1;Info;extra;\"more;\"", 3), (std::vector<std::string> { "0", "1", "Info" }));
    EXPECT_EQ(SplitTableLine("0;1", 3), (std::vector<std::string> { "0", "1" }));
}

struct TJoinCase {
    const char* Name;
    std::vector<std::string> Cells;
    const char* Line;
};

class JoinTableLineTest : public ::testing::TestWithParam<TJoinCase> { };

TEST_P(JoinTableLineTest, WritesAndReadsBackUnchanged)
{
    EXPECT_EQ(JoinTableLine(GetParam().Cells), GetParam().Line);
    EXPECT_EQ(SplitTableLine(GetParam().Line), GetParam().Cells);
}

// A lone quote would shield the separator after it, so 5" pipe left bare would swallow the next
// cell; the paired quotes in say "hi" read back as they are.
INSTANTIATE_TEST_SUITE_P(Cells, JoinTableLineTest,
    ::testing::ValuesIn(std::vector<TJoinCase> {
        { "Plain", { "0", "5", "Pump" }, "0;5;Pump" },
        { "EmptyCells", { "", "", "" }, ";;" },
        { "SeparatorQuotedQuotesDoubled", { "0", "Pump; \"A\" side" }, "0;\"Pump; \"\"A\"\" side\"" },
        { "PairedQuotesWrittenAsTheyStand", { "say \"hi\"", "x" }, "say \"hi\";x" },
        // Cells the reader would change are quoted as well.
        { "LeadingQuote", { "\"Main\" pump", "x" }, "\"\"\"Main\"\" pump\";x" },
        { "OddQuoteCount", { "5\" pipe", "x" }, "\"5\"\" pipe\";x" },
    }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(JoinTableLine, LineBreaksInACellBecomeSpaces)
{
    // CR and LF each become a space, so this cell does not read back unchanged and cannot join the
    // cases above.
    EXPECT_EQ(JoinTableLine({ "0", "two\r\nlines\n" }), "0;two  lines ");
}
