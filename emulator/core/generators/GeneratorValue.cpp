#include "emulator/core/generators/GeneratorValue.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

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

// Where in its period Seconds lies, from 0 up to 1.
double Phase(double Seconds, std::chrono::milliseconds Period)
{
    const double period = static_cast<double>(Period.count()) / 1000;
    const double phase = std::fmod(Seconds, period) / period;
    return phase < 0 ? phase + 1 : phase;
}

double CounterValue(const TGeneratorParams& p, double Seconds)
{
    const double period = static_cast<double>(p.Period.count()) / 1000;
    const auto ticks = static_cast<int64_t>(std::floor(Seconds / period));
    // The values from From up to Limit that the step reaches; a hair of slack so that a
    // step of 0.1 up to 1 reaches 1 despite the binary fractions.
    const auto values = static_cast<int64_t>(std::floor(std::fabs(p.Limit - p.From) / std::fabs(p.Step) + 1e-9)) + 1;
    return p.From + p.Step * static_cast<double>(ticks % values);
}

double RandomValue(const TGeneratorSpec& Spec, TGeneratorState& State)
{
    const TGeneratorParams& p = Spec.Params;
    const bool integer = IsIntegerType(Spec.Type) || !HoldsRegisters(Spec.Table);
    if (p.Step == 0 || std::isnan(State.Walk)) {
        State.Walk = Uniform(p.Min, p.Max, integer, State.Random);
        return State.Walk;
    }
    const double step = integer ? std::floor(p.Step) : p.Step;
    State.Walk = std::clamp(State.Walk + Uniform(-step, step, integer, State.Random), p.Min, p.Max);
    return State.Walk;
}

template <typename TInt> uint64_t IntegerBits(double Value)
{
    // Compared as doubles first: casting a double beyond the type's range is undefined.
    constexpr double low = static_cast<double>(std::numeric_limits<TInt>::min());
    constexpr double high = static_cast<double>(std::numeric_limits<TInt>::max());
    const double rounded = std::round(Value);
    TInt value = 0;
    if (std::isnan(rounded))
        value = 0;
    else if (rounded <= low)
        value = std::numeric_limits<TInt>::min();
    else if (rounded >= high)
        value = std::numeric_limits<TInt>::max();
    else
        value = static_cast<TInt>(rounded);
    using TUnsigned = std::make_unsigned_t<TInt>;
    return static_cast<TUnsigned>(value);
}

} // namespace

double TimedValue(const TGeneratorSpec& Spec, const TGeneratorTime& Time, TGeneratorState& State)
{
    const TGeneratorParams& p = Spec.Params;
    const bool whole = IsIntegerType(Spec.Type) || !HoldsRegisters(Spec.Table);
    switch (Spec.Kind) {
    case TGeneratorKind::Constant:
        return p.Value;
    case TGeneratorKind::Counter:
        return CounterValue(p, Time.Seconds);
    case TGeneratorKind::Ramp: {
        const double phase = Phase(Time.Seconds, p.Period);
        const double rise = p.Triangle ? (phase < 0.5 ? 2 * phase : 2 - 2 * phase) : phase;
        return p.From + (p.To - p.From) * rise;
    }
    case TGeneratorKind::Sine:
        return p.Offset
            + p.Amplitude
            * std::sin(2 * std::numbers::pi * Phase(Time.Seconds, p.Period) + p.Phase * std::numbers::pi / 180);
    case TGeneratorKind::Square:
        return Phase(Time.Seconds, p.Period) * 100 < p.Duty ? p.High : p.Low;
    case TGeneratorKind::Toggle:
        return Phase(Time.Seconds, p.Period) * 100 < p.Duty ? 1 : 0;
    case TGeneratorKind::Random:
        return RandomValue(Spec, State);
    case TGeneratorKind::Timestamp:
        return whole ? std::floor(Time.WallSeconds) : Time.WallSeconds;
    case TGeneratorKind::Uptime:
        return whole ? std::floor(Time.Seconds) : Time.Seconds;
    case TGeneratorKind::Copy:
    case TGeneratorKind::Replay:
        break;
    }
    return 0;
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
