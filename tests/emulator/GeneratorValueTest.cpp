/*
 * Checks the arithmetic behind the generators without tables or threads. TimedValue turns a
 * definition, a moment and a state into a double, and ValueBits and BitsValue convert between such
 * a double and the bits of a register type. A moment is the seconds since the start plus a
 * wall-clock time; the random kind also draws on the state, which moves on with each call.
 */
#include "emulator/core/generators/GeneratorValue.h"

#include "common/base/Errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

struct TFormulaCase {
    const char* Generator; // KIND:PARAMS on holding:0
    double Seconds; // since Run
    double Expected;
};

class FormulaTest : public ::testing::TestWithParam<TFormulaCase> { };

TEST_P(FormulaTest, GivesTheKindsValueAtThatTime)
{
    const TFormulaCase& c = GetParam();
    const TGeneratorDefinition definition = ParseGenerator("holding:0", c.Generator);
    TGeneratorState state;
    // The wall clock has a fraction of .75 to show that a timestamp is cut to whole seconds for
    // the default type and kept whole for float64. The tolerance absorbs rounding in the sine and
    // in steps of 0.1.
    EXPECT_NEAR(TimedValue(definition, { c.Seconds, 1700000000.75 }, state), c.Expected, 1e-9)
        << c.Generator << " at " << c.Seconds << " s";
}

// A counter's limit belongs to its cycle: 10, 5, 0 takes three periods of 2 s and starts over at 6
// s, and steps of 0.1 up to 1 give eleven values, so 1.05 s still reads 1.0. A triangle reaches
// its top at half the period, hence 50 after a quarter. The phase is in degrees, and a square wave
// is high first, for the duty's share of the period: 25 % of 1 s ends just before 0.25 s.
INSTANTIATE_TEST_SUITE_P(Kinds, FormulaTest,
    ::testing::ValuesIn(std::vector<TFormulaCase> {
        { "constant:value=7", 0, 7 },
        { "constant:value=-2.5,type=float32", 99, -2.5 },
        // counter: 0, 3, 6, 9, then back to 0 (12 would pass the limit)
        { "counter:step=3,limit=10,period=1s", 0, 0 },
        { "counter:step=3,limit=10,period=1s", 1.5, 3 },
        { "counter:step=3,limit=10,period=1s", 3.99, 9 },
        { "counter:step=3,limit=10,period=1s", 4, 0 },
        { "counter:step=3,limit=10,period=1s", 5, 3 },
        // counting down from 10 to 0 every 2 s
        { "counter:from=10,step=-5,limit=0,period=2s", 0, 10 },
        { "counter:from=10,step=-5,limit=0,period=2s", 4.5, 0 },
        { "counter:from=10,step=-5,limit=0,period=2s", 6, 10 },
        { "counter:from=0,step=0.1,limit=1,period=100ms,type=float32", 1.05, 1.0 },
        { "counter:from=0,step=0.1,limit=1,period=100ms,type=float32", 1.1, 0 },
        { "ramp:from=0,to=100,period=10s", 0, 0 },
        { "ramp:from=0,to=100,period=10s", 2.5, 25 },
        { "ramp:from=0,to=100,period=10s", 12.5, 25 },
        { "ramp:from=100,to=-100,period=4s", 1, 50 },
        { "ramp:from=0,to=100,period=10s,shape=triangle", 2.5, 50 },
        { "ramp:from=0,to=100,period=10s,shape=triangle", 5, 100 },
        { "ramp:from=0,to=100,period=10s,shape=triangle", 7.5, 50 },
        { "sine:offset=50,amplitude=10,period=60s", 0, 50 },
        { "sine:offset=50,amplitude=10,period=60s", 15, 60 },
        { "sine:offset=50,amplitude=10,period=60s", 45, 40 },
        { "sine:offset=50,amplitude=10,period=1min,phase=90", 0, 60 },
        { "sine:offset=0,amplitude=2,period=500ms", 0.125, 2 },
        { "square:low=2,high=8,period=1s,duty=25", 0, 8 },
        { "square:low=2,high=8,period=1s,duty=25", 0.24, 8 },
        { "square:low=2,high=8,period=1s,duty=25", 0.25, 2 },
        { "square:low=2,high=8,period=1s,duty=25", 1.1, 8 },
        { "square:duty=0", 0, 0 },
        { "square:duty=100", 0.99, 1 },
        { "toggle:period=2s", 0, 1 },
        { "toggle:period=2s", 0.99, 1 },
        { "toggle:period=2s", 1, 0 },
        { "toggle:period=2s", 2, 1 },
        { "uptime", 12.7, 12 },
        { "uptime:type=float64", 12.7, 12.7 },
        { "timestamp", 3, 1700000000 },
        { "timestamp:type=float64", 3, 1700000000.75 },
    }));

TEST(RandomGeneratorTest, UniformValuesStayWithinTheLimitsAndReachBothEnds)
{
    const TGeneratorDefinition definition = ParseGenerator("holding:0", "random:min=1,max=3");
    TGeneratorState state { 42 };
    std::set<double> seen;
    // With three possible values, 300 draws miss one of them with practically no chance.
    for (int i = 0; i < 300; ++i)
        seen.insert(TimedValue(definition, { i * 0.1, 0 }, state));
    EXPECT_EQ(seen, (std::set<double> { 1, 2, 3 }));

    const TGeneratorDefinition real = ParseGenerator("holding:0", "random:min=-0.5,max=0.5,type=float32");
    // Both start beyond the opposite end of the range, so the first value drawn replaces both.
    double low = 1, high = -1;
    for (int i = 0; i < 1000; ++i) {
        // The moment stays the same for all draws, so the spread found below can come only from
        // the state.
        const double value = TimedValue(real, { 0, 0 }, state);
        low = std::min(low, value);
        high = std::max(high, value);
    }
    EXPECT_GE(low, -0.5);
    // For a float type the upper limit itself is not reached, unlike the integers above, which
    // must hit both ends.
    EXPECT_LT(high, 0.5);
    EXPECT_LT(low, -0.4);
    EXPECT_GT(high, 0.4);
}

TEST(RandomGeneratorTest, AWalkMovesAtMostItsStepAndStaysWithinTheLimits)
{
    const TGeneratorDefinition definition = ParseGenerator("holding:0", "random:min=0,max=20,step=2");
    TGeneratorState state { 7 };
    // The first value has no step to keep to, so it is drawn before the loop and only the later
    // ones are compared with their predecessor.
    double previous = TimedValue(definition, { 0, 0 }, state);
    std::set<double> moves;
    for (int i = 1; i < 2000; ++i) {
        const double value = TimedValue(definition, { i * 0.1, 0 }, state);
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 20);
        ASSERT_EQ(value, std::floor(value));
        moves.insert(value - previous);
        previous = value;
    }
    // A std::set is sorted, so its first and last elements are the largest moves down and up.
    // Equality checks both that no move exceeds the step and that the full step occurs in each
    // direction.
    EXPECT_EQ(*moves.begin(), -2);
    EXPECT_EQ(*moves.rbegin(), 2);
}

TEST(RandomGeneratorTest, DifferentStatesGiveDifferentSequences)
{
    const TGeneratorDefinition definition = ParseGenerator("holding:0", "random:min=0,max=65535");
    TGeneratorState a { 1 }, b { 2 };
    std::vector<double> first, second;
    // Eight draws from 65536 values each make an equal pair of sequences by pure chance
    // practically impossible.
    for (int i = 0; i < 8; ++i) {
        first.push_back(TimedValue(definition, { 0, 0 }, a));
        second.push_back(TimedValue(definition, { 0, 0 }, b));
    }
    EXPECT_NE(first, second);
}

struct TBitsCase {
    TValueType Type;
    double Value;
    uint64_t Bits;
};

TEST(ValueBitsTest, RoundsAndHoldsIntegersToTheirTypeAndKeepsFloatsBits)
{
    using enum TValueType;
    // 2.5 gives 3, so a half is not rounded to the even neighbour. Values out of range stop at the
    // nearest end of the type, and NaN becomes 0. This has to happen before the conversion, since
    // casting 1e30 or NaN to an integer is undefined in C++. Narrow types leave the upper bits 0:
    // int16 -1 is 0xFFFF, not 64 set bits.
    const TBitsCase cases[] = {
        { UInt16, 2.5, 3 },
        { UInt16, 2.49, 2 },
        { UInt16, 70000, 0xFFFF },
        { UInt16, -5, 0 },
        { UInt16, std::nan(""), 0 },
        { Int16, -1, 0xFFFF },
        { Int16, -40000, 0x8000 },
        { Int16, 40000, 0x7FFF },
        { UInt32, 1e12, 0xFFFFFFFF },
        { Int32, -2, 0xFFFFFFFE },
        { UInt64, 1e30, UINT64_MAX },
        { UInt64, 281483566841860, 0x0001000200030004 },
        { Int64, -1e30, 0x8000000000000000 },
        { Int64, -1, UINT64_MAX },
        { Float32, 1.5, 0x3FC00000 },
        { Float64, -2, 0xC000000000000000 },
    };
    for (const TBitsCase& c : cases) {
        SCOPED_TRACE(std::string(ValueTypeName(c.Type)) + " " + std::to_string(c.Value));
        EXPECT_EQ(ValueBits(c.Type, c.Value), c.Bits);
    }
}

TEST(ValueBitsTest, BitsReadBackAsTheValueTheyHold)
{
    using enum TValueType;
    // Each value fits both its type and a double exactly, so plain equality is right. The negative
    // ones check that the sign is taken from the type's own width: 0x8000 must read as -32768, not
    // 32768.
    const std::pair<TValueType, double> cases[]
        = { { UInt16, 65535 }, { Int16, -32768 }, { UInt32, 4000000000 }, { Int32, -7 }, { UInt64, 281483566841860 },
              { Int64, -281483566841860 }, { Float32, -0.375 }, { Float64, 1e300 } };
    for (const auto& [type, value] : cases)
        EXPECT_EQ(BitsValue(type, ValueBits(type, value)), value) << ValueTypeName(type);
}

} // namespace
