// The close signals reach the main thread whatever other signals arrive first. Each case
// runs in a child process of its own, since it blocks and sends process-wide signals.
#include "common/headless/SignalWaiter.h"
#include "common/headless/HeadlessMainThread.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace {

// Sends Signals to this process in order and exits with the number of the first close
// signal that reaches the main thread; the alarm ends a process that never gets one.
[[noreturn]] void ExitWithFirstCloseSignal(std::initializer_list<int> Signals)
{
    BlockCloseSignals();
    THeadlessMainThread mainThread;
    TSignalWaiter waiter(mainThread, [](int signal) { std::_Exit(signal); });
    alarm(10);
    for (const int signal : Signals)
        kill(getpid(), signal);
    mainThread.Run();
    std::_Exit(0);
}

} // namespace

TEST(SignalWaiterDeathTest, CloseSignalStillArrivesAfterASigusr1)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWithFirstCloseSignal({ SIGUSR1, SIGTERM }), ::testing::ExitedWithCode(SIGTERM), "");
}

TEST(SignalWaiterDeathTest, EachCloseSignalArrives)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int signal : { SIGTERM, SIGINT, SIGHUP })
        EXPECT_EXIT(ExitWithFirstCloseSignal({ signal }), ::testing::ExitedWithCode(signal), "") << signal;
}
