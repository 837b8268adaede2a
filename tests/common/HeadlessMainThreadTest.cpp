/*
 * Checks the queue through which other threads hand work to the main thread. The thread that
 * creates the object acts as the main thread here: it runs queued items by processing or waiting,
 * while Synchronize blocks its caller until the item has run or a shutdown refuses it. The tests
 * also fix the order of timers, nested processing and items that queue themselves.
 */
#include "common/headless/HeadlessMainThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

TEST(HeadlessMainThread, SynchronizeRunsOnTheMainThreadAndCarriesItsOwnData)
{
    THeadlessMainThread mainThread;
    std::vector<int> seen;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i)
                ASSERT_TRUE(mainThread.Synchronize([&, value = t * 100 + i] {
                    EXPECT_TRUE(mainThread.IsMainThread());
                    seen.push_back(value);
                }));
        });
    // No lock is needed: the items that fill the vector run on this same thread, inside
    // WaitAndProcess.
    while (seen.size() < 200)
        mainThread.WaitAndProcess(1ms);
    for (auto& thread : threads)
        thread.join();
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "every line arrives once";
}

TEST(HeadlessMainThread, ShutdownReleasesThreadsThatWait)
{
    THeadlessMainThread mainThread;
    std::atomic<int> refused { 0 };
    // Counts 1 if Synchronize returns false, meaning that the item was refused.
    std::thread waiting([&] { refused += mainThread.Synchronize([] {}) ? 0 : 1; });
    // The waiter is queued or about to be; shutting down must release it either way.
    mainThread.Shutdown();
    waiting.join();
    EXPECT_EQ(refused.load(), 1);
}

TEST(HeadlessMainThread, RunExecutesTimersInOrderUntilQuit)
{
    THeadlessMainThread mainThread;
    std::vector<int> order;
    // The later timer is registered first, so the result shows ordering by due time and not by
    // registration.
    mainThread.After(20ms, [&] {
        order.push_back(2);
        mainThread.Quit();
    });
    mainThread.After(5ms, [&] { order.push_back(1); });
    mainThread.Queue([&] { order.push_back(0); });
    mainThread.Run();
    EXPECT_EQ(order, (std::vector<int> { 0, 1, 2 }));
}

// One item at a time: a nested wait inside an item runs the items queued behind it, so
// a close request queued while a command waits is handled within that wait.
TEST(HeadlessMainThread, NestedWaitRunsTheItemsQueuedBehind)
{
    for (const bool timed : { false, true }) {
        THeadlessMainThread mainThread;
        std::vector<std::string> order;
        mainThread.Queue([&] {
            order.push_back("A begins");
            if (timed)
                mainThread.WaitAndProcess(1ms);
            else
                mainThread.ProcessPending();
            order.push_back("A ends");
        });
        mainThread.Queue([&] { order.push_back("B"); });
        mainThread.ProcessPending();
        EXPECT_EQ(order, (std::vector<std::string> { "A begins", "B", "A ends" })) << (timed ? "timed" : "pending");
    }
}

TEST(HeadlessMainThread, WorkThatQueuesItselfDoesNotHoldProcessPending)
{
    THeadlessMainThread mainThread;
    int runs = 0;
    std::function<void()> again = [&] {
        ++runs;
        mainThread.Queue(again);
    };
    mainThread.Queue(again);
    // Handles the items present at the start. The one queued during the run waits for the next
    // call; otherwise this would not return.
    mainThread.ProcessPending();
    EXPECT_EQ(runs, 1);
    mainThread.ProcessPending();
    EXPECT_EQ(runs, 2);
}
