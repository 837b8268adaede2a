#include "common/runtime/TrafficFigures.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(RequestRate, IsTheTotalsRiseOverAboutTheLastSecond)
{
    TRequestRate rate;
    const auto start = TRequestRate::TClock::now();
    EXPECT_EQ(rate.PerSecond(), 0);
    rate.Add(start, 100);
    EXPECT_EQ(rate.PerSecond(), 0) << "one reading gives no rate";
    // 50 requests in each tenth of a second: 500 per second.
    for (int tick = 1; tick <= 30; ++tick)
        rate.Add(start + tick * 100ms, 100 + 50u * tick);
    EXPECT_DOUBLE_EQ(rate.PerSecond(), 500);
    // A quiet second brings it back to 0.
    for (int tick = 31; tick <= 41; ++tick)
        rate.Add(start + tick * 100ms, 1600);
    EXPECT_DOUBLE_EQ(rate.PerSecond(), 0);
    // A new run counts from 0 again.
    rate.Add(start + 4200ms, 10);
    rate.Add(start + 4300ms, 30);
    EXPECT_DOUBLE_EQ(rate.PerSecond(), 200);
}
