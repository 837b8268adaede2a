/*
 * Checks the log's line limit, its clearing, and the handing over of lines from another thread.
 * The last test plays the main thread itself and runs the queued work while a second thread waits
 * for it.
 */
#include "common/runtime/EventLog.h"
#include "common/headless/HeadlessMainThread.h"

#include <gtest/gtest.h>

#include <thread>

TEST(EventLog, DropsToTwentyFiveOnReachingThirty)
{
    TEventLog log("Welcome");
    std::vector<std::string> printed;
    log.OnLineAdded = [&](const std::string& line) { printed.push_back(line); };
    for (int i = 1; i <= 28; ++i)
        log.Log("line " + std::to_string(i));
    ASSERT_EQ(log.Lines().size(), 29u);
    EXPECT_EQ(log.Lines().front(), "Welcome");
    log.Log("line 29");
    ASSERT_EQ(log.Lines().size(), 25u);
    EXPECT_EQ(log.Lines().front(), "line 5") << "the initial text goes first";
    EXPECT_EQ(log.Lines().back(), "line 29");
    // The initial text is not announced to OnLineAdded.
    EXPECT_EQ(printed.size(), 29u);
}

TEST(EventLog, ClearLeavesOnlyTheLineAndRestoreBringsBackTheInitialText)
{
    TEventLog log("Welcome");
    log.Log("a");
    log.Log("S", true);
    EXPECT_EQ(log.Lines(), std::deque<std::string> { "S" });
    log.RestoreInitialText();
    EXPECT_EQ(log.Lines(), std::deque<std::string> { "Welcome" });
}

TEST(EventLog, ViewRequestGatesHandedOverLines)
{
    THeadlessMainThread mainThread;
    TEventLog log("Welcome");
    auto logFromThread = [&](const std::string& line) {
        std::thread connection([&] { LogOnMainThread(mainThread, log, line); });
        // The connection waits for the main thread: run its queued line here.
        while (log.ViewRequest() && log.Lines().back() != line)
            mainThread.WaitAndProcess(std::chrono::milliseconds(1));
        // Joining before the line has run would block for good, since the connection waits for
        // this very thread.
        connection.join();
    };
    // Without a view request the lines are dropped and the caller does not wait, so nothing needs
    // to be run here.
    for (int i = 0; i < 100; ++i)
        logFromThread("dropped");
    EXPECT_EQ(log.Lines().size(), 1u);
    log.SetViewRequest(true);
    logFromThread("Read registers from 127.0.0.1 / Start 0 Count 1");
    EXPECT_EQ(log.Lines().back(), "Read registers from 127.0.0.1 / Start 0 Count 1");
}
