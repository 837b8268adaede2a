/*
 * Checks the lit and dark phases of the indicator, and that racing threads light it once, against
 * a clock moved by hand, so no test waits for real time.
 */
#include "common/runtime/ActivityIndicator.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {
using namespace std::chrono_literals;

struct TFakeClock {
    TActivityIndicator::TClock::time_point Time { std::chrono::hours(1) };
    auto Reader()
    {
        // The reader refers back to this object, so the clock must outlive the indicator.
        return [this] { return Time; };
    }
};
}

TEST(ActivityIndicator, FlashesOnceEveryOnePointSixSeconds)
{
    TFakeClock clock;
    TActivityIndicator led(clock.Reader());
    EXPECT_FALSE(led.IsLit());
    EXPECT_FALSE(led.TimerRunning());

    EXPECT_TRUE(led.Trigger());
    EXPECT_TRUE(led.IsLit());
    clock.Time += 100ms;
    EXPECT_FALSE(led.Trigger()) << "a second read in quick succession lights nothing new";
    // Now 799 ms after the first trigger. The one at 100 ms did not extend the phase, or it would
    // still be lit at 800 ms.
    clock.Time += 699ms;
    EXPECT_TRUE(led.IsLit());
    clock.Time += 1ms; // 800 ms: dark, timer still running
    EXPECT_FALSE(led.IsLit());
    EXPECT_TRUE(led.TimerRunning());
    EXPECT_FALSE(led.Trigger()) << "triggers during the dark phase are ignored";
    clock.Time += 800ms; // 1.6 s
    EXPECT_FALSE(led.TimerRunning());
    clock.Time += 400ms; // a third read 2 s after the first lights it again
    EXPECT_TRUE(led.Trigger());
    EXPECT_TRUE(led.IsLit());
}

TEST(ActivityIndicator, ConcurrentTriggersLightItExactlyOnce)
{
    // Time stands still here, so all 8000 triggers fall into the phase the first one starts, and
    // only that one returns true.
    TFakeClock clock;
    TActivityIndicator led(clock.Reader());
    std::atomic<int> lit { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i)
                lit += led.Trigger() ? 1 : 0;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(lit.load(), 1);
}
