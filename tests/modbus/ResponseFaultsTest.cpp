// The random draws of the response faults: their rates and spreads over many requests, and the
// request count that closes a connection.
#include "modbus/server/ResponseFaults.h"
#include "modbus/ModbusTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(ConnectionFaults, RatesAndSpreadsFollowTheSettingsOverManyRequests)
{
    TModBusRequestBuffer read {};
    const auto frame = Hex("0001 0000 0006 01 03 0000 0001");
    std::copy(frame.begin(), frame.end(), read.begin());
    TConnectionFaults faults(12345);
    const TResponseFaults settings { .DelayMs = 100, .JitterMs = 50, .NoAnswerPercent = 20, .CloseEveryNth = 7 };
    constexpr int requests = 10000;
    int dropped = 0;
    int closes = 0;
    std::chrono::milliseconds shortest { 1000 };
    std::chrono::milliseconds longest { 0 };
    for (int i = 1; i <= requests; ++i) {
        const TFaultPlan plan = faults.Plan(settings, read);
        closes += plan.Close ? 1 : 0;
        EXPECT_EQ(plan.Close, i % 7 == 0) << i;
        if (plan.NoAnswer) {
            ++dropped;
            continue;
        }
        shortest = std::min(shortest, plan.Delay);
        longest = std::max(longest, plan.Delay);
    }
    // 2000 expected with a standard deviation of 40.
    EXPECT_GT(dropped, 1800);
    EXPECT_LT(dropped, 2200);
    EXPECT_EQ(closes, requests / 7);
    EXPECT_EQ(shortest.count(), 100);
    EXPECT_EQ(longest.count(), 150);
}
