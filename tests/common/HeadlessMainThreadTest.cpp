#include "common/headless/HeadlessMainThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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
    mainThread.After(20ms, [&] {
        order.push_back(2);
        mainThread.Quit();
    });
    mainThread.After(5ms, [&] { order.push_back(1); });
    mainThread.Queue([&] { order.push_back(0); });
    mainThread.Run();
    EXPECT_EQ(order, (std::vector<int> { 0, 1, 2 }));
}
