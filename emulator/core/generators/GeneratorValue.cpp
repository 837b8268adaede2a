#include "emulator/core/generators/GeneratorValue.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <type_traits>

namespace {

// splitmix64: a few bytes of state per generator, so tens of thousands of random
// registers cost no more than their values.
uint64_t NextRandom(uint64_t& State)
{
    uint64_t z = (State += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Uniform in [0, 1).
double NextUnit(uint64_t& State)
{
    return static_cast<double>(NextRandom(State) >> 11) * 0x1.0p-53;
}

// Uniform in [Low, High]: whole numbers each as likely for an integer type.
double Uniform(double Low, double High, bool Integer, uint64_t& State)
{
    if (!Integer)
        return Low + (High - Low) * NextUnit(State);
    const double low = std::ceil(Low), high = std::floor(High);
    if (high < low)
        return Low;
    return std::min(high, low + std::floor(NextUnit(State) * (high - low + 1)));
}

// The whole part of a value that is not negative, without a call into the maths library.
double WholePart(double Value)
{
    return Value < 0x1.0p62 ? static_cast<double>(static_cast<int64_t>(Value)) : Value;
}

// Where in its period Seconds (0 or more) lies, from 0 up to 1.
double Phase(double Seconds, double PerSecond)
{
    const double periods = Seconds * PerSecond;
    return periods - WholePart(periods);
}

double RandomValue(const TWaveForm& Wave, TGeneratorState& State)
{
    // A: min, B: max, C: the walk's step (0: uniform)
    if (Wave.C == 0 || std::isnan(State.Walk)) {
        State.Walk = Uniform(Wave.A, Wave.B, Wave.Whole, State.Random);
        return State.Walk;
    }
    State.Walk = std::clamp(State.Walk + Uniform(-Wave.C, Wave.C, Wave.Whole, State.Random), Wave.A, Wave.B);
    return State.Walk;
}

template <typename TInt> uint64_t IntegerBits(double Value)
{
    // Compared as doubles first: casting a double beyond the type's range is undefined.
    constexpr double low = static_cast<double>(std::numeric_limits<TInt>::min());
    constexpr double high = static_cast<double>(std::numeric_limits<TInt>::max());
    using TWide = std::conditional_t<std::is_signed_v<TInt>, int64_t, uint64_t>;
    TWide value = 0;
    if (std::isnan(Value))
        value = 0;
    else if (Value <= low)
        value = std::numeric_limits<TInt>::min();
    else if (Value >= high)
        value = std::numeric_limits<TInt>::max();
    else {
        // Half away from zero, as std::round, without its library call.
        value = static_cast<TWide>(Value);
        const double fraction = Value - static_cast<double>(value);
        if (fraction >= 0.5)
            ++value;
        else if (fraction <= -0.5)
            --value;
    }
    using TUnsigned = std::make_unsigned_t<TInt>;
    return static_cast<TUnsigned>(static_cast<TInt>(value));
}

// The formulas, inline in WaveBits: a tick computes tens of thousands of them.
inline double Formula(const TWaveForm& Wave, const TGeneratorTime& Time, TGeneratorState& State)
{
    switch (Wave.Kind) {
    case TGeneratorKind::Constant:
        return Wave.A;
    case TGeneratorKind::Counter: {
        const double periods = WholePart(Time.Seconds * Wave.PerSecond);
        return Wave.A + Wave.B * (periods - WholePart(periods / Wave.C) * Wave.C);
    }
    case TGeneratorKind::Ramp: {
        const double phase = Phase(Time.Seconds, Wave.PerSecond);
        const double rise = Wave.Triangle ? (phase < 0.5 ? 2 * phase : 2 - 2 * phase) : phase;
        return Wave.A + Wave.B * rise;
    }
    case TGeneratorKind::Sine:
        return Wave.A + Wave.B * std::sin(2 * std::numbers::pi * Phase(Time.Seconds, Wave.PerSecond) + Wave.C);
    case TGeneratorKind::Square:
        return Phase(Time.Seconds, Wave.PerSecond) < Wave.C ? Wave.B : Wave.A;
    case TGeneratorKind::Random:
        return RandomValue(Wave, State);
    case TGeneratorKind::Timestamp:
        return Wave.Whole ? std::floor(Time.WallSeconds) : Time.WallSeconds;
    case TGeneratorKind::Uptime:
        return Wave.Whole ? WholePart(Time.Seconds) : Time.Seconds;
    default:
        return 0;
    }
}

} // namespace

TWaveForm MakeWaveForm(const TGeneratorDefinition& Definition)
{
    const TGeneratorParams& p = Definition.Params;
    TWaveForm wave;
    wave.Kind = Definition.Kind;
    wave.Type = Definition.Type;
    wave.Bit = !HoldsRegisters(Definition.Table);
    wave.Words = static_cast<uint8_t>(GeneratorWords(Definition));
    wave.Whole = IsIntegerType(Definition.Type) || !HoldsRegisters(Definition.Table);
    wave.Triangle = p.Triangle;
    wave.PerSecond = 1000.0 / static_cast<double>(p.Period.count());
    switch (Definition.Kind) {
    case TGeneratorKind::Constant:
        wave.A = p.Value;
        break;
    case TGeneratorKind::Counter:
        // C: how many values from From up to Limit the step reaches; a hair of slack so
        // that a step of 0.1 up to 1 reaches 1 despite the binary fractions.
        wave.A = p.From;
        wave.B = p.Step;
        wave.C = std::floor(std::fabs(p.Limit - p.From) / std::fabs(p.Step) + 1e-9) + 1;
        break;
    case TGeneratorKind::Ramp:
        wave.A = p.From;
        wave.B = p.To - p.From;
        break;
    case TGeneratorKind::Sine:
        wave.A = p.Offset;
        wave.B = p.Amplitude;
        wave.C = p.Phase * std::numbers::pi / 180;
        break;
    case TGeneratorKind::Square:
    case TGeneratorKind::Toggle: {
        // A toggle is a square wave between 0 and 1.
        const bool square = Definition.Kind == TGeneratorKind::Square;
        wave.Kind = TGeneratorKind::Square;
        wave.A = square ? p.Low : 0;
        wave.B = square ? p.High : 1;
        wave.C = p.Duty / 100;
        break;
    }
    case TGeneratorKind::Random:
        wave.A = p.Min;
        wave.B = p.Max;
        wave.C = wave.Whole ? std::floor(p.Step) : p.Step;
        break;
    default:
        break;
    }
    return wave;
}

double WaveValue(const TWaveForm& Wave, const TGeneratorTime& Time, TGeneratorState& State)
{
    return Formula(Wave, Time, State);
}

double TimedValue(const TGeneratorDefinition& Definition, const TGeneratorTime& Time, TGeneratorState& State)
{
    return WaveValue(MakeWaveForm(Definition), Time, State);
}

uint64_t ValueBits(TValueType Type, double Value)
{
    switch (Type) {
    case TValueType::UInt16:
        return IntegerBits<uint16_t>(Value);
    case TValueType::Int16:
        return IntegerBits<int16_t>(Value);
    case TValueType::UInt32:
        return IntegerBits<uint32_t>(Value);
    case TValueType::Int32:
        return IntegerBits<int32_t>(Value);
    case TValueType::UInt64:
        return IntegerBits<uint64_t>(Value);
    case TValueType::Int64:
        return IntegerBits<int64_t>(Value);
    case TValueType::Float32:
        return std::bit_cast<uint32_t>(static_cast<float>(Value));
    case TValueType::Float64:
        break;
    }
    return std::bit_cast<uint64_t>(Value);
}

double BitsValue(TValueType Type, uint64_t Bits)
{
    switch (Type) {
    case TValueType::UInt16:
        return static_cast<uint16_t>(Bits);
    case TValueType::Int16:
        return static_cast<int16_t>(Bits);
    case TValueType::UInt32:
        return static_cast<uint32_t>(Bits);
    case TValueType::Int32:
        return static_cast<int32_t>(Bits);
    case TValueType::UInt64:
        return static_cast<double>(Bits);
    case TValueType::Int64:
        return static_cast<double>(static_cast<int64_t>(Bits));
    case TValueType::Float32:
        return std::bit_cast<float>(static_cast<uint32_t>(Bits));
    case TValueType::Float64:
        break;
    }
    return std::bit_cast<double>(Bits);
}

uint64_t WaveBits(const TWaveForm& Wave, const TGeneratorTime& Time, TGeneratorState& State)
{
    const double value = Formula(Wave, Time, State);
    if (Wave.Bit)
        return IntegerBits<int64_t>(value) != 0 ? 1 : 0;
    return ValueBits(Wave.Type, value);
}
