#pragma once
// What a generator is: the register or bit it drives, its kind with its parameters and
// the type of the value it writes. Written as the command line and the project file take
// it, TABLE:ADDRESS=KIND:PARAMS, addresses counting from 0:
//   holding:4=sine:offset=50,amplitude=10,period=60s,type=float32
//   coils:0=toggle:period=2s,duty=25
// Parameters a kind does not name keep their defaults; a period is a number with "ms",
// "s", "min" or "h" (seconds without one).
#include "emulator/core/memory/MemoryTable.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class TGeneratorKind : uint8_t {
    Constant,
    Counter,
    Ramp,
    Sine,
    Square,
    Toggle,
    Random,
    Timestamp,
    Uptime,
    Copy,
    Replay
};

/// How the value lies in the registers: one 16-bit register, or two or four in the byte order.
enum class TValueType : uint8_t { UInt16, Int16, UInt32, Int32, UInt64, Int64, Float32, Float64 };

/// Every parameter of every kind; a kind reads only its own.
struct TGeneratorParams {
    double Value = 0; ///< constant
    double From = 0; ///< counter: first value; ramp: value at the start of a period
    double To = 100; ///< ramp: value at the end of a period (the turn, for a triangle)
    double Step = 1; ///< counter: added each period; random: largest move of a walk (0: uniform)
    double Limit = 65535; ///< counter: the last value before it wraps to From
    double Offset = 0; ///< sine: the middle; copy: added after scaling
    double Amplitude = 1; ///< sine
    double Phase = 0; ///< sine, in degrees
    double Low = 0; ///< square
    double High = 1; ///< square
    double Duty = 50; ///< square, toggle: percent of the period spent high
    double Min = 0; ///< random
    double Max = 100; ///< random
    double Scale = 1; ///< copy
    std::chrono::milliseconds Period { 10000 };
    bool Triangle = false; ///< ramp: up and down again rather than a saw tooth
    bool Loop = false; ///< replay: start again after the last sample
    TMemoryTable SourceTable = TMemoryTable::HoldingRegisters; ///< copy: the table copied from
    int32_t SourceAddress = 0; ///< copy: the register or bit copied, from 0
    bool operator==(const TGeneratorParams&) const = default;
};

struct TGeneratorDefinition {
    TMemoryTable Table = TMemoryTable::HoldingRegisters;
    int32_t Address = 0; ///< the first register or the bit, from 0
    TGeneratorKind Kind = TGeneratorKind::Constant;
    TValueType Type = TValueType::UInt16;
    TGeneratorParams Params;
    bool operator==(const TGeneratorDefinition&) const = default;
};

/// The generators of a project and their tick.
struct TGeneratorSettings {
    static constexpr int32_t DefaultTickMs = 100;
    static constexpr int32_t MinTickMs = 10;
    int32_t TickMs = DefaultTickMs;
    std::vector<TGeneratorDefinition> Generators; ///< in the order added (a file's order), one per start address
    bool operator==(const TGeneratorSettings&) const = default;
};

/// "constant", "counter", ... as the texts write the kind.
const char* GeneratorKindName(TGeneratorKind Kind);
/// Every kind, in the order the dialog offers them.
const std::vector<TGeneratorKind>& GeneratorKinds();
/// "uint16", "int16", "uint32", "int32", "uint64", "int64", "float32" or "float64".
const char* ValueTypeName(TValueType Type);
/// Every type, in the order the dialog offers them.
const std::vector<TValueType>& ValueTypes();
/// Registers a value of Type covers: 1, 2 or 4.
int ValueWords(TValueType Type);
/// Registers the generator writes (1, 2 or 4), or 1 for its bit.
int GeneratorWords(const TGeneratorDefinition& Definition);
/// Whether Type holds whole numbers.
constexpr bool IsIntegerType(TValueType Type)
{
    return Type != TValueType::Float32 && Type != TValueType::Float64;
}

/// The parameters a kind starts with (the periods differ by kind).
TGeneratorParams DefaultParams(TGeneratorKind Kind);
/// The names of the parameters Kind reads, in the order they are written.
const std::vector<std::string>& ParamNames(TGeneratorKind Kind);

/// "KIND:PARAMS" with every parameter of the kind and the type when it is not uint16.
std::string GeneratorText(const TGeneratorDefinition& Definition);
/// "TABLE:ADDRESS", the generator's key.
std::string GeneratorKey(const TGeneratorDefinition& Definition);
/// Reads Key ("TABLE:ADDRESS") and Text ("KIND:PARAMS") into a checked generator. Throws
/// EConvertError saying what is wrong: an unknown table, kind, parameter or type, a bad
/// number or period, a parameter the kind does not take, limits that contradict each
/// other, a value reaching past address 65535.
TGeneratorDefinition ParseGenerator(std::string_view Key, std::string_view Text);
/// The same for "TABLE:ADDRESS=KIND:PARAMS", as --generate takes it.
TGeneratorDefinition ParseGeneratorOption(std::string_view Option);

/// Puts Definition in place of the generator of the same table and address, else last.
void SetGenerator(TGeneratorSettings& Settings, const TGeneratorDefinition& Definition);
/// Takes out the generator of Table and Address; false when there is none.
bool RemoveGenerator(TGeneratorSettings& Settings, TMemoryTable Table, int32_t Address);
/// The generator starting at Table and Address, or none.
const TGeneratorDefinition* FindGenerator(const TGeneratorSettings& Settings, TMemoryTable Table, int32_t Address);
