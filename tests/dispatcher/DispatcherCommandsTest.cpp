#include "dispatcher/core/DispatcherCommands.h"

#include "common/headless/HeadlessMainThread.h"
#include "dispatcher/core/Dispatcher.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The enabled commands as words, in tool-bar order.
std::string Enabled(const TDispatcherCommands& C)
{
    std::string words;
    const std::pair<bool, const char*> all[] = { { C.Open, "Open" }, { C.Close, "Close" }, { C.Save, "Save" },
        { C.New, "New" }, { C.Configuration, "Config" }, { C.Run, "Run" }, { C.Stop, "Stop" }, { C.Table, "Table" } };
    // The order of this array fixes the order of the words, so expected strings have to follow it.
    // With nothing enabled the result is an empty string.
    for (const auto& [on, name] : all)
        if (on)
            words += words.empty() ? name : std::string(" ") + name;
    return words;
}

struct TStep {
    TDispatcherEvent Event;
    const char* Expected;
};

struct TSequence {
    const char* Name;
    std::vector<TStep> Steps;
};

class DispatcherCommandsTest : public ::testing::TestWithParam<TSequence> { };

TEST_P(DispatcherCommandsTest, FollowTheEnablingTable)
{
    TDispatcherCommands commands;
    for (size_t i = 0; i < GetParam().Steps.size(); ++i) {
        // The previous set is an input, so a step cannot be tested alone: RowPosted adds Run after
        // New but changes nothing while running.
        commands = NextCommands(commands, GetParam().Steps[i].Event);
        EXPECT_EQ(Enabled(commands), GetParam().Steps[i].Expected) << "step " << i;
    }
}

using enum TDispatcherEvent;

// New stays enabled after a New until the project is run. Stop does not bring it back, so the set
// after Stop equals the one after Open.
INSTANTIATE_TEST_SUITE_P(Sequences, DispatcherCommandsTest,
    ::testing::ValuesIn(std::vector<TSequence> {
        { "NewPostRunStop",
            { { StartUp, "Open New" }, { New, "Close Save New Config Table" },
                { RowPosted, "Close Save New Config Run Table" }, { Run, "Stop" },
                { Stop, "Close Save Config Run Table" }, { RowPosted, "Close Save Config Run Table" },
                { Close, "Open New" } } },
        { "OpenRunClose",
            { { StartUp, "Open New" }, { Open, "Close Save Config Run Table" }, { Run, "Stop" },
                // Posting while running (no table to post from, but the rule holds) keeps Run off.
                { RowPosted, "Stop" }, { Stop, "Close Save Config Run Table" }, { Close, "Open New" },
                { New, "Close Save New Config Table" } } },
        { "NewAgainKeepsRunAsItWas",
            { { StartUp, "Open New" }, { New, "Close Save New Config Table" },
                { RowPosted, "Close Save New Config Run Table" }, { New, "Close Save New Config Run Table" } } },
    }),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(DispatcherStateTest, CommandsFollowTheDispatchersOperations)
{
    TTempFolder folder;
    THeadlessMainThread mainThread;
    TRecentList recentList("Regrelay", folder.Path());
    TDispatcher dispatcher(mainThread, recentList);
    EXPECT_EQ(dispatcher.State(), TDispatcherState::NoProject);
    EXPECT_EQ(Enabled(dispatcher.Commands()), "Open New");

    // A failed Open changes no command.
    EXPECT_FALSE(dispatcher.Open(folder / "missing"));
    EXPECT_EQ(Enabled(dispatcher.Commands()), "Open New");
    EXPECT_EQ(dispatcher.EventLog.Lines().back(), "Loading error !");

    dispatcher.New();
    EXPECT_EQ(dispatcher.State(), TDispatcherState::ProjectOpen);
    dispatcher.Table.SetUnit(1);
    dispatcher.Table.Post();
    dispatcher.RowPosted();
    EXPECT_TRUE(dispatcher.Commands().Run);
    dispatcher.Save(folder / "p");
    EXPECT_EQ(Enabled(dispatcher.Commands()), "Close Save New Config Run Table");
    EXPECT_EQ(dispatcher.Project.Title(), "p - Regrelay");

    dispatcher.Close();
    EXPECT_EQ(dispatcher.State(), TDispatcherState::NoProject);
    ASSERT_TRUE(dispatcher.Open(folder / "p"));
    EXPECT_EQ(Enabled(dispatcher.Commands()), "Close Save Config Run Table");
}

} // namespace
