/*
 * Checks that the parser runs the handlers of declared options in command line order and returns
 * the remaining arguments as positional ones. The handlers append to a string, so one comparison
 * covers which ran, in what order and with which value. Separate tests cover the command lines
 * that must throw and the strict mode, in which undeclared dash arguments are errors too.
 */
#include "common/base/CommandLineParser.h"

#include <gtest/gtest.h>

namespace {

struct TParseCase {
    const char* Name;
    std::vector<std::string> Args;
    std::string Seen; ///< the handlers' calls in order: "a;" for --a, "v=X;" for --v X
    std::vector<std::string> Positional;
};

class CommandLineParserTest : public ::testing::TestWithParam<TParseCase> {
protected:
    CommandLineParserTest()
    {
        Parser.Flag("--a", [this] { Seen += "a;"; });
        Parser.Value("--v", [this](const std::string& Value) { Seen += "v=" + Value + ";"; });
    }

    TCommandLineParser Parser;
    std::string Seen;
};

TEST_P(CommandLineParserTest, RunsTheOptionsInOrderAndKeepsThePositionalArguments)
{
    EXPECT_EQ(Parser.Parse(GetParam().Args), GetParam().Positional);
    EXPECT_EQ(Seen, GetParam().Seen);
}

// A value option takes the next argument whatever it looks like: in "--v --a" the text --a becomes
// the value and the flag's handler does not run. "--v=" passes an empty value.
INSTANTIATE_TEST_SUITE_P(CommandLines, CommandLineParserTest,
    ::testing::ValuesIn(std::vector<TParseCase> {
        { "OptionsBetweenArguments", { "x", "--a", "y", "--a" }, "a;a;", { "x", "y" } },
        { "ValueApartOrJoined", { "--v", "1", "--v=2" }, "v=1;v=2;", {} },
        { "ValueEmptyOrLikeAnOption", { "--v=", "--v", "--a" }, "v=;v=--a;", {} },
        { "DoubleDashEndsTheOptions", { "--a", "--", "--a", "--v" }, "a;", { "--a", "--v" } },
        { "EmptyAndSingleDashArePositional", { "", "-", "-a", "" }, "", { "", "-", "-a", "" } },
    }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(CommandLineParserErrorTest, UnknownOptionsAndMissingOrUnwantedValues)
{
    TCommandLineParser parser;
    parser.Flag("--a", [] {});
    parser.Value("--v", [](const std::string&) {});
    // Names must match in full, so --ab is not taken for --a; a flag refuses a joined value, and
    // --v at the end has none to take.
    for (const std::vector<std::string>& args :
        std::vector<std::vector<std::string>> { { "--b" }, { "--ab" }, { "--a=1" }, { "x", "--v" } }) {
        EXPECT_THROW(parser.Parse(args), ECommandLineError) << args.front();
    }
}

TEST(CommandLineParserStrictTest, EveryDashArgumentIsAnOptionUntilTheDoubleDash)
{
    std::string seen;
    TCommandLineParser parser;
    parser.Flag("-h", [&] { seen += "h;"; });
    parser.Flag("--a", [&] { seen += "a;"; });
    // Declared short names are options in either mode; other dashes only when strict.
    EXPECT_EQ(parser.Parse({ "-h", "-5", "" }), (std::vector<std::string> { "-5", "" }));
    parser.SetStrict(true);
    EXPECT_EQ(parser.Parse({ "x", "-h", "--a", "--", "-y", "-" }), (std::vector<std::string> { "x", "-y", "-" }));
    // The first h comes from the parse before strict mode: declared options and the collected text
    // carry over between the calls.
    EXPECT_EQ(seen, "h;h;a;");
    for (const char* typo : { "-5", "-", "-x", "-ha" })
        EXPECT_THROW(parser.Parse({ "x", typo }), ECommandLineError) << typo;
}

} // namespace
