// The owner gate between an object and the threads it may stop waiting for.
#include "common/runtime/OwnerGate.h"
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

TEST(OwnerGate, CloseRefusesNewPassesAndReturnsOnlyOnceTheLastPassIsGone)
{
    THeadlessMainThread mainThread;
    TOwnerGate gate(mainThread);
    auto held = gate.Enter();
    ASSERT_TRUE(held);
    TOwnerGate::TPass moved(std::move(held));
    EXPECT_FALSE(held) << "a moved pass is left empty, so it is given back once";
    auto closing = std::async(std::launch::async, [&] { gate.Close(); });
    ASSERT_TRUE(WaitUntil([&] { return !gate.Enter(); })) << "the gate never closed";
    EXPECT_EQ(closing.wait_for(0s), std::future_status::timeout) << "Close returned while a pass was held";
    {
        [[maybe_unused]] const auto dropped = std::move(moved);
    }
    EXPECT_EQ(closing.wait_for(5s), std::future_status::ready);
}

// Threads pass the gate again and again while it closes: once Close has returned no
// thread is inside, none gets in again, and what they did inside is seen by the closer.
TEST(OwnerGate, ThreadsPassingWhileItClosesAreAllOutWhenCloseReturns)
{
    THeadlessMainThread mainThread;
    TOwnerGate gate(mainThread);
    constexpr int ThreadCount = 8;
    std::atomic<int> inside { 0 };
    std::atomic<int> started { 0 };
    std::vector<long> passes(ThreadCount, 0); // each written only by its own thread, inside the gate
    std::vector<std::thread> threads;
    for (int t = 0; t < ThreadCount; ++t)
        threads.emplace_back([&, t] {
            started.fetch_add(1);
            while (const auto pass = gate.Enter()) {
                inside.fetch_add(1);
                ++passes[static_cast<size_t>(t)];
                inside.fetch_sub(1);
            }
        });
    ASSERT_TRUE(WaitUntil([&] { return started.load() == ThreadCount; }));
    gate.Close();
    EXPECT_EQ(inside.load(), 0);
    long total = 0;
    for (const long count : passes)
        total += count;
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(inside.load(), 0);
    long after = 0;
    for (const long count : passes)
        after += count;
    EXPECT_EQ(after, total) << "a thread passed the gate after Close had returned";
}

TEST(OwnerGate, CloseLetsGoOfASynchronizeWaitingForTheMainThread)
{
    THeadlessMainThread mainThread;
    TOwnerGate gate(mainThread);
    bool ran = false;
    // The main thread (this one) takes no work until the gate is closed.
    auto waiting = std::async(std::launch::async, [&] { return gate.Synchronize([&] { ran = true; }); });
    gate.Close();
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
    mainThread.ProcessPending();
    EXPECT_FALSE(ran) << "work handed over before the close ran after it";
}
