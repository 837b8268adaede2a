/*
 * Checks which argument lists ParseRelayCommandLine accepts and which it refuses with
 * ECommandLineError. Every list is parsed on its own, so no case depends on another.
 */
#include "dispatcher/core/RelayCommandLine.h"

#include <gtest/gtest.h>

namespace {

TEST(RelayCommandLineTest, HeadlessRunsExactlyOneProject)
{
    const auto line = ParseRelayCommandLine({ "--view-request", "--headless", "plant.RRLY" });
    EXPECT_TRUE(line.Headless);
    EXPECT_TRUE(line.ViewRequest);
    EXPECT_EQ(line.Project, "plant.RRLY");
    // After -- nothing is taken as an option, so a project whose name starts with dashes can still
    // be given.
    EXPECT_EQ(ParseRelayCommandLine({ "--headless", "--", "--odd.RRLY" }).Project, "--odd.RRLY");
    EXPECT_THROW(ParseRelayCommandLine({ "--headless" }), ECommandLineError);
    EXPECT_THROW(ParseRelayCommandLine({ "--headless", "a.RRLY", "b.RRLY" }), ECommandLineError);
}

TEST(RelayCommandLineTest, HelpVersionWindowWithAtMostOneProjectAndUnknownOptions)
{
    EXPECT_TRUE(ParseRelayCommandLine({ "--help" }).Help);
    // --help lifts the demand for a project: --headless alone throws, as tested above, but parses
    // once --help is beside it.
    EXPECT_TRUE(ParseRelayCommandLine({ "--headless", "--help" }).Help);
    // --version needs no project, headless or not.
    EXPECT_TRUE(ParseRelayCommandLine({ "--version" }).Version);
    EXPECT_TRUE(ParseRelayCommandLine({ "--headless", "--version" }).Version);
    EXPECT_FALSE(ParseRelayCommandLine({}).Headless);
    EXPECT_EQ(ParseRelayCommandLine({}).Project, "");
    EXPECT_EQ(ParseRelayCommandLine({ "plant.RRLY" }).Project, "plant.RRLY");
    EXPECT_THROW(ParseRelayCommandLine({ "a.RRLY", "b.RRLY" }), ECommandLineError);
    EXPECT_THROW(ParseRelayCommandLine({ "--headles", "p.RRLY" }), ECommandLineError);
}

} // namespace
