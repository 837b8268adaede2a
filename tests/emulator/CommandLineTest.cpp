#include "emulator/core/CommandLine.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLineOptionsTest, PortOptionTakesAPortNumberAndLeavesTheArguments)
{
    const TCommandLine line = ParseCommandLine({ "--headless", "plant.RSIM", "--port=0x10", "7", "1502" });
    EXPECT_TRUE(line.Headless);
    EXPECT_EQ(line.Port, 16);
    EXPECT_EQ(line.Positional, (std::vector<std::string> { "plant.RSIM", "7", "1502" }));
    EXPECT_EQ(ParseCommandLine({ "--port", "65535" }).Port, 65535);
    for (const char* bad : { "65536", "-1", "p" })
        EXPECT_THROW(ParseCommandLine({ "--port", bad }), ECommandLineError) << bad;
}

TEST(CommandLineOptionsTest, MinimizedBeforeTheDispatchersArgumentsLeavesThemPositional)
{
    const TCommandLine line = ParseCommandLine({ "--minimized", "--", "-plant.RSIM", "3", "12345" });
    EXPECT_TRUE(line.Minimized);
    EXPECT_FALSE(line.Headless);
    EXPECT_EQ(line.Positional, (std::vector<std::string> { "-plant.RSIM", "3", "12345" }));
    EXPECT_FALSE(ParseCommandLine({ "plant.RSIM" }).Minimized);
    EXPECT_TRUE(ParseCommandLine({ "--serve-at-once", "plant.RSIM", "3", "12345" }).ServeAtOnce);
    EXPECT_FALSE(ParseCommandLine({ "plant.RSIM", "3", "12345" }).ServeAtOnce);
}

TEST(CommandLineOptionsTest, VersionAndHelpAreFlags)
{
    EXPECT_TRUE(ParseCommandLine({ "--version" }).Version);
    EXPECT_FALSE(ParseCommandLine({ "--help" }).Version);
    EXPECT_THROW(ParseCommandLine({ "--version=1" }), ECommandLineError);
}

} // namespace
