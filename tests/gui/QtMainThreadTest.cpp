/*
 * Checks that work handed to TQtMainThread from other threads, or from the main thread itself,
 * runs on the thread of the Qt event loop. Each test has its own instance, and most pump events
 * with QTest::qWaitFor, because queued work needs the main thread to process events. The work
 * leaves its traces in captured locals, which the test compares afterwards.
 */
#include "common/qt/QtMainThread.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

TEST(QtMainThread, SynchronizeFromThreadsRunsEveryLineOnceOnTheEventLoop)
{
    TQtMainThread mainThread;
    std::vector<int> seen;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Thread t sends t * 100 to t * 100 + 49, so all 200 values differ and a line run
            // twice shows as equal neighbours after the sort.
            for (int i = 0; i < 50; ++i)
                ASSERT_TRUE(mainThread.Synchronize([&, value = t * 100 + i] {
                    EXPECT_TRUE(mainThread.IsMainThread());
                    seen.push_back(value);
                }));
        });
    // The wait has to come before the joins: joining first would stop the event loop that the
    // blocked threads depend on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.size() == 200; }, 5000));
    for (auto& thread : threads)
        thread.join();
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

TEST(QtMainThread, NestedWaitEmptiesTheQueueBehindTheWorkThatWaits)
{
    // The first item waits (as a stop does) while a second is queued behind it and a
    // thread blocks on a third: all of them must run inside the wait.
    TQtMainThread mainThread;
    std::atomic<bool> secondRan { false };
    std::atomic<bool> thirdRan { false };
    bool ranInsideWait = false;
    std::thread waiter;
    mainThread.Queue([&] {
        waiter = std::thread([&] { mainThread.Synchronize([&] { thirdRan = true; }); });
        mainThread.WaitAndProcess(300ms);
        // Taken before the first item returns, so work that ran only after the wait would leave it
        // false.
        ranInsideWait = secondRan && thirdRan;
    });
    mainThread.Queue([&] { secondRan = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ranInsideWait; }, 5000));
    waiter.join();
}

TEST(QtMainThread, AfterFromAnyThreadFiresOnTheMainThreadOnce)
{
    TQtMainThread mainThread;
    std::atomic<int> fired { 0 };
    std::atomic<bool> onMain { false };
    const auto start = std::chrono::steady_clock::now();
    std::thread([&] {
        mainThread.After(50ms, [&] {
            onMain = mainThread.IsMainThread();
            ++fired;
        });
    }).join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired > 0; }, 5000));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
    // Waits twice the delay once more, so that a timer that repeats would be counted.
    QTest::qWait(100);
    EXPECT_EQ(fired.load(), 1);
    EXPECT_TRUE(onMain);
}

TEST(QtMainThread, FailingWorkIsReportedAndTheRestStillRuns)
{
    TQtMainThread mainThread;
    std::string reported;
    bool after = false;
    mainThread.OnError = [&](const std::string& message) { reported = message; };
    mainThread.Queue([] { throw std::runtime_error("broken work"); });
    mainThread.Queue([&] { after = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return after; }, 5000));
    EXPECT_EQ(reported, "broken work");
}

TEST(QtMainThread, ShutdownReleasesThreadsThatWait)
{
    TQtMainThread mainThread;
    std::atomic<int> refused { 0 };
    std::thread waiting([&] { refused += mainThread.Synchronize([] {}) ? 0 : 1; });
    // No events are processed before this call, so the empty work has had no turn and Synchronize
    // must come back with false.
    mainThread.Shutdown();
    waiting.join();
    EXPECT_EQ(refused.load(), 1);
}
