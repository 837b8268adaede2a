#pragma once
// The generators of one run, ready to tick: each computes its value for the moment it is
// given and the values go into the memory in runs of consecutive registers, a block at a
// time, so masters' requests interleave with a large set rather than wait for all of it.
//
// A tick writes every generated register anew, so whatever a master or the script wrote
// there holds until the next tick. A copy reads its source as the tick finds it; a replay
// before its first sample, or a copy whose source cannot be read, leaves its register as
// it is. Generators overlapping in registers write in address order, the later winning.
// Not thread safe: the tick thread owns it.
#include "emulator/core/generators/GeneratorValue.h"
#include "emulator/core/memory/ByteOrder.h"
#include "emulator/core/memory/InputTables.h"
#include "emulator/core/project/GeneratorDefinition.h"
#include "emulator/core/project/ReplaySeries.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class TGeneratorSet {
public:
    /// Registers written under one hold of the memory's lock.
    static constexpr int32_t BlockRegisters = 256;

    /// Definitions in any order; Series holds the replay generators' samples; Seed starts the
    /// random kinds. Throws std::runtime_error for a generator on a table not available.
    TGeneratorSet(
        const std::vector<TGeneratorDefinition>& Definitions, TReplaySeries Series, TByteOrder Order, uint64_t Seed);

    /// Computes every generator's value for Time and writes them into Tables.
    void Tick(const TSlaveTables& Tables, const TGeneratorTime& Time);

private:
    /// What a tick reads of one generator, kept small so a large set stays in the cache.
    struct TGenerator {
        TWaveForm Wave;
        TGeneratorState State;
        uint32_t Slot = 0; ///< its first value in Values
        uint32_t Definition = 0; ///< its definition in Definitions and its samples in Samples, for copy and replay
    };
    /// Consecutive registers or bits of one table, Count values from Slot on.
    struct TRun {
        TMemoryTable Table;
        int32_t First = 0;
        int32_t Count = 0;
        size_t Slot = 0;
    };

    /// The bits a copy or a replay writes this tick; none when it has nothing to write.
    std::optional<uint64_t> ReadValueBits(
        const TGenerator& Generator, const TSlaveTables& Tables, const TGeneratorTime& Time) const;
    void Store(const TGenerator& Generator, uint64_t Bits);
    std::optional<double> CopiedValue(const TGeneratorDefinition& Definition, const TSlaveTables& Tables) const;
    void WriteRun(const TSlaveTables& Tables, const TRun& Run);

    TReplaySeries Series;
    TByteOrder Order;
    std::vector<TGeneratorDefinition> Definitions;
    /// Replay: the series of each definition's register; none for other kinds and registers without one.
    std::vector<const std::vector<TReplaySample>*> Samples;
    std::vector<TGenerator> Generators;
    std::vector<TRun> Runs;
    std::vector<uint16_t> Values; ///< one per register or bit of every run
    std::vector<uint8_t> Fresh; ///< whether this tick gave the register a new value (with MayMiss only)
    bool MayMiss = false; ///< a copy or a replay may leave its register as it is
    std::array<bool, BlockRegisters> BitBlock {};
};
