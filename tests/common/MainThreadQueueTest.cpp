// The work queued to the main thread, with real threads waiting on it.
#include "common/runtime/MainThreadQueue.h"
#include "support/TestCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A queue whose loop is "woken" by counting; the test's own thread is the main thread.
struct TQueueFixture {
    TTestCounter Arrivals;
    std::vector<std::string> Errors;
    TMainThreadQueue Queue { [this] {
                                // Woken after the work is in and outside the queue's lock: the loop may look.
                                EXPECT_FALSE(Queue.Empty());
                                Arrivals.Add();
                            },
        [this](const std::string& Message) { Errors.push_back(Message); } };
};

} // namespace

TEST(MainThreadQueue, CallersWaitUntilTheMainThreadHasRunTheirWork)
{
    TQueueFixture fixture;
    constexpr int callers = 4;
    std::array<bool, callers> ranFor {};
    std::vector<int> seen;
    std::atomic<int> returned { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < callers; ++t)
        threads.emplace_back([&, t] {
            const bool done = fixture.Queue.Synchronize([&, t, line = 100 + t] {
                EXPECT_TRUE(fixture.Queue.IsMainThread());
                ranFor[t] = true;
                seen.push_back(line);
            });
            EXPECT_TRUE(done);
            EXPECT_TRUE(ranFor[t]) << "Synchronize returned before its work ran";
            ++returned;
        });
    ASSERT_TRUE(fixture.Arrivals.WaitFor(callers));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(returned.load(), 0) << "a caller went on before the main thread took its work";
    EXPECT_TRUE(fixture.Queue.RunQueuedNow());
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(returned.load(), callers);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<int> { 100, 101, 102, 103 })) << "each line arrives once, with its own call";
}

TEST(MainThreadQueue, ShutdownReleasesEveryWaitingCallerAndRefusesWhatFollows)
{
    TQueueFixture fixture;
    constexpr int callers = 3;
    std::atomic<int> refused { 0 };
    std::atomic<bool> anyRan { false };
    std::vector<std::thread> threads;
    for (int t = 0; t < callers; ++t)
        threads.emplace_back([&] { refused += fixture.Queue.Synchronize([&] { anyRan = true; }) ? 0 : 1; });
    ASSERT_TRUE(fixture.Arrivals.WaitFor(callers));
    fixture.Queue.Shutdown();
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(refused.load(), callers);
    EXPECT_FALSE(anyRan);

    fixture.Queue.Queue([&] { anyRan = true; });
    std::thread([&] { EXPECT_FALSE(fixture.Queue.Synchronize([&] { anyRan = true; })); }).join();
    EXPECT_FALSE(fixture.Queue.RunOne());
    EXPECT_FALSE(anyRan);
    EXPECT_FALSE(fixture.Queue.WaitForWork(TMainThreadQueue::TClock::now() + 10s))
        << "a shut-down queue waits for nothing";
    EXPECT_EQ(fixture.Arrivals.Value(), callers) << "refused work wakes no loop";
}

TEST(MainThreadQueue, WaitForWorkWakesWhenAnotherThreadQueues)
{
    TQueueFixture fixture;
    const auto start = TMainThreadQueue::TClock::now();
    std::thread late([&] {
        std::this_thread::sleep_for(20ms);
        fixture.Queue.Queue([] {});
    });
    EXPECT_TRUE(fixture.Queue.WaitForWork(start + 30s));
    EXPECT_LT(TMainThreadQueue::TClock::now() - start, 10s) << "the wait ran to its deadline";
    EXPECT_FALSE(fixture.Queue.Empty());
    late.join();
}

// Work leaves the queue only when it starts, so work that waits runs the work behind it;
// only what was queued at the start runs, so work that queues itself cannot hold the loop.
TEST(MainThreadQueue, NestedRunsTakeTheWorkBehindAndRunQueuedNowStopsAtWhatWasThere)
{
    TQueueFixture fixture;
    std::vector<std::string> order;
    fixture.Queue.Queue([&] {
        order.push_back("A begins");
        fixture.Queue.RunOne();
        order.push_back("A ends");
    });
    fixture.Queue.Queue([&] { order.push_back("B"); });
    EXPECT_TRUE(fixture.Queue.RunQueuedNow());
    EXPECT_EQ(order, (std::vector<std::string> { "A begins", "B", "A ends" }));
    EXPECT_FALSE(fixture.Queue.RunQueuedNow());

    int runs = 0;
    std::function<void()> again = [&] {
        ++runs;
        fixture.Queue.Queue(again);
    };
    fixture.Queue.Queue(again);
    fixture.Queue.RunQueuedNow();
    EXPECT_EQ(runs, 1);
    fixture.Queue.RunQueuedNow();
    EXPECT_EQ(runs, 2);
}

TEST(MainThreadQueue, FailuresGoToOnErrorAndTheWorkBehindStillRuns)
{
    TQueueFixture fixture;
    bool after = false;
    fixture.Queue.Queue([] { throw std::runtime_error("broken line"); });
    fixture.Queue.Queue([] { throw 7; });
    fixture.Queue.Queue([&] { after = true; });
    std::thread waiter([&] { EXPECT_TRUE(fixture.Queue.Synchronize([] { throw std::runtime_error("late"); })); });
    ASSERT_TRUE(fixture.Arrivals.WaitFor(4));
    while (fixture.Queue.RunOne()) { }
    waiter.join();
    EXPECT_TRUE(after);
    EXPECT_EQ(fixture.Errors, (std::vector<std::string> { "broken line", "Unknown error", "late" }));

    // On the main thread the work runs at once and its failure reaches the caller.
    EXPECT_THROW(fixture.Queue.Synchronize([] { throw std::runtime_error("own"); }), std::runtime_error);

    // Without OnError a failure is dropped and the queue goes on.
    TMainThreadQueue quiet({});
    bool quietAfter = false;
    quiet.Queue([] { throw std::runtime_error("dropped"); });
    quiet.Queue([&] { quietAfter = true; });
    EXPECT_TRUE(quiet.RunQueuedNow());
    EXPECT_TRUE(quietAfter);
}
