#pragma once
// The values generators make: each kind's formula over time, and how a value of a type
// turns into the bits its registers hold. Pure functions, so a test drives them with any
// time it likes; the tick thread gives them the real one.
#include "emulator/core/project/GeneratorDefinition.h"

#include <cstdint>
#include <limits>

/// The moment one tick computes its values for.
struct TGeneratorTime {
    double Seconds = 0; ///< since the emulator began running
    double WallSeconds = 0; ///< since 1970-01-01 00:00 UTC
};

/// What a generator carries from one tick to the next.
struct TGeneratorState {
    uint64_t Random = 0; ///< the random kinds' generator state
    double Walk = std::numeric_limits<double>::quiet_NaN(); ///< a random walk's value; none before its first tick
};

/// A time-driven kind (all but copy and replay) reduced to what its formula reads each
/// tick: a few numbers worked out once, so a tick of many generators stays in the cache.
struct TWaveForm {
    TGeneratorKind Kind = TGeneratorKind::Constant;
    TValueType Type = TValueType::UInt16; ///< of the registers the value lands in
    bool Bit = false; ///< the value lands in a bit
    uint8_t Words = 1; ///< registers (or the bit) the value covers
    bool Whole = false; ///< the value lands in an integer type or a bit
    bool Triangle = false; ///< ramp
    double PerSecond = 1; ///< periods per second
    double A = 0, B = 0, C = 0; ///< the kind's own numbers (see MakeWaveForm)
};

/// The wave form of Definition.
TWaveForm MakeWaveForm(const TGeneratorDefinition& Definition);
/// Its value at Time.
double WaveValue(const TWaveForm& Wave, const TGeneratorTime& Time, TGeneratorState& State);
/// ValueBits of that value for the wave's type (a bit: 1 when the value rounds to
/// anything but 0), in one call: what a tick asks of every generator.
uint64_t WaveBits(const TWaveForm& Wave, const TGeneratorTime& Time, TGeneratorState& State);

/// The value of every kind but copy and replay (those read the memory or a series) at Time.
/// Timestamp and uptime count whole seconds for integer types.
double TimedValue(const TGeneratorDefinition& Definition, const TGeneratorTime& Time, TGeneratorState& State);

/// The bits of Value as Type: integers rounded to the nearest and held within the
/// type's range (NaN is 0), floats as their IEEE bits; in the low 16 * words bits.
uint64_t ValueBits(TValueType Type, double Value);
/// The number that Bits (the low 16 * words bits) hold as Type.
double BitsValue(TValueType Type, uint64_t Bits);
