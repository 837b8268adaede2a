// The owner lock between an object and the threads it may stop waiting for.
#include "common/runtime/OwnerLock.h"
#include "common/headless/HeadlessMainThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// True once Condition holds, false when Limit passed first.
template <class TCondition> bool WaitUntil(TCondition Condition, std::chrono::milliseconds Limit = 5s)
{
    const auto deadline = std::chrono::steady_clock::now() + Limit;
    while (!Condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace

TEST(OwnerLock, CloseRefusesNewHoldsAndReturnsOnlyOnceTheLastHoldIsGone)
{
    THeadlessMainThread mainThread;
    TOwnerLock lock(mainThread);
    auto held = lock.Hold();
    ASSERT_TRUE(held);
    TOwnerLock::THold moved(std::move(held));
    EXPECT_FALSE(held) << "a moved hold is left empty, so it is given back once";
    auto closing = std::async(std::launch::async, [&] { lock.Close(); });
    ASSERT_TRUE(WaitUntil([&] { return !lock.Hold(); })) << "the lock never closed";
    EXPECT_EQ(closing.wait_for(0s), std::future_status::timeout) << "Close returned while a hold was taken";
    {
        [[maybe_unused]] const auto dropped = std::move(moved);
    }
    EXPECT_EQ(closing.wait_for(5s), std::future_status::ready);
}

// Threads take the lock again and again while it closes: once Close has returned no
// thread is inside, none gets in again, and what they did inside is seen by the closer.
TEST(OwnerLock, ThreadsHoldingItWhileItClosesAreAllOutWhenCloseReturns)
{
    THeadlessMainThread mainThread;
    TOwnerLock lock(mainThread);
    constexpr int ThreadCount = 8;
    std::atomic<int> inside { 0 };
    std::atomic<int> started { 0 };
    std::vector<long> holds(ThreadCount, 0); // each written only by its own thread, inside the lock
    std::vector<std::thread> threads;
    for (int t = 0; t < ThreadCount; ++t)
        threads.emplace_back([&, t] {
            started.fetch_add(1);
            while (const auto hold = lock.Hold()) {
                inside.fetch_add(1);
                ++holds[static_cast<size_t>(t)];
                inside.fetch_sub(1);
            }
        });
    ASSERT_TRUE(WaitUntil([&] { return started.load() == ThreadCount; }));
    lock.Close();
    EXPECT_EQ(inside.load(), 0);
    long total = 0;
    for (const long count : holds)
        total += count;
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(inside.load(), 0);
    long after = 0;
    for (const long count : holds)
        after += count;
    EXPECT_EQ(after, total) << "a thread took the lock after Close had returned";
}

TEST(OwnerLock, CloseLetsGoOfASynchronizeWaitingForTheMainThread)
{
    THeadlessMainThread mainThread;
    TOwnerLock lock(mainThread);
    bool ran = false;
    // The main thread (this one) takes no work until the lock is closed.
    auto waiting = std::async(std::launch::async, [&] { return lock.Synchronize([&] { ran = true; }); });
    lock.Close();
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
    mainThread.ProcessPending();
    EXPECT_FALSE(ran) << "work queued before the close ran after it";
}
