/*
 * Lays generators out in one buffer of values and, tick by tick, fills that buffer and writes it
 * to the memory. The constructor sorts the definitions by table and address, joins neighbours into
 * runs and gives each generator its slot in the buffer. Tick first computes all values and then
 * writes the runs, so a copy of a generated register sees what the memory held before this tick.
 * Where copies or replays are present, flags beside the buffer tell which slots got a value, and
 * WriteRun skips the rest.
 */
#include "emulator/core/generators/GeneratorSet.h"

#include "emulator/core/generators/GeneratorTables.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// The sample playing at Seconds; none before the first. A loop lasts up to the last
// sample and one mean gap beyond it, so the last value plays about as long as the others.
std::optional<uint16_t> ReplayValue(const std::vector<TReplaySample>& Samples, bool Loop, double Seconds)
{
    double ms = Seconds * 1000;
    // Samples must not be empty; the constructor keeps a null pointer for an empty series, and
    // ReadValueBits does not come here with one.
    const int64_t last = Samples.back().Milliseconds;
    // The guards keep both divisors from being zero. Samples at 0, 1000 and 2000 ms loop over 2000
    // + 2000 / 2 = 3000 ms, so at 7.5 s the position is 1500 and the sample of 1000 plays.
    if (Loop && Samples.size() > 1 && last > 0)
        ms = std::fmod(
            ms, static_cast<double>(last) + static_cast<double>(last) / static_cast<double>(Samples.size() - 1));
    // Needs samples sorted by time. Finds the first one strictly later than ms, so a sample starts
    // playing exactly at its own time, and without a loop the last one holds for good.
    const auto after = std::upper_bound(Samples.begin(), Samples.end(), ms,
        [](double t, const TReplaySample& s) { return t < static_cast<double>(s.Milliseconds); });
    if (after == Samples.begin())
        return std::nullopt;
    return std::prev(after)->Value;
}

} // namespace

TGeneratorSet::TGeneratorSet(const std::vector<TGeneratorDefinition>& AllDefinitions, TReplaySeries ReplaySeries,
    TByteOrder Order, uint64_t Seed)
    : Series(std::move(ReplaySeries))
    , Order(Order)
    , Definitions(AllDefinitions)
{
    // Runs can be built in one pass only over sorted definitions. Being stable, the sort keeps the
    // given order for equal addresses, so of two generators on one register the one listed later
    // wins.
    std::stable_sort(
        Definitions.begin(), Definitions.end(), [](const TGeneratorDefinition& a, const TGeneratorDefinition& b) {
            return std::pair(a.Table, a.Address) < std::pair(b.Table, b.Address);
        });
    for (const TGeneratorDefinition& definition : Definitions) {
        TGenerator generator;
        generator.Wave = MakeWaveForm(definition);
        // Apart by the golden ratio's step, so no two random generators share a sequence.
        generator.State.Random = Seed + 0x9E3779B97F4A7C15ULL * (Generators.size() + 1);
        // One generator is added per definition, in order, so this index serves Definitions and
        // Samples alike.
        generator.Definition = static_cast<uint32_t>(Generators.size());
        const auto series = Series.find({ definition.Table, definition.Address });
        const bool played
            = definition.Kind == TGeneratorKind::Replay && series != Series.end() && !series->second.empty();
        // Points into the set's own Series, which must stay unchanged while the set lives.
        Samples.push_back(played ? &series->second : nullptr);
        // Registers that touch or overlap go into one run.
        const int32_t end = definition.Address + GeneratorWords(definition);
        // A run from 10 with 2 registers takes in a definition at 12, which touches it, while one
        // at 13 starts a new run.
        if (Runs.empty() || Runs.back().Table != definition.Table
            || definition.Address > Runs.back().First + Runs.back().Count)
            Runs.push_back({ definition.Table, definition.Address, 0, Values.size() });
        TRun& run = Runs.back();
        // Zero when the definition lies wholly inside the run. In a run of 10 to 13, a
        // two-register value at 11 ends at 13, below the run's end of 14: nothing grows, and its
        // slot is the run's slot plus 1.
        const int32_t grow = std::max(0, end - (run.First + run.Count));
        run.Count += grow;
        Values.resize(Values.size() + static_cast<size_t>(grow));
        generator.Slot = static_cast<uint32_t>(run.Slot + static_cast<size_t>(definition.Address - run.First));
        Generators.push_back(generator);
        MayMiss = MayMiss || definition.Kind == TGeneratorKind::Copy || definition.Kind == TGeneratorKind::Replay;
    }
    // Without copies and replays every value is fresh on every tick: nothing to keep track of.
    if (MayMiss)
        Fresh.assign(Values.size(), 0);
}

// A replay without samples matches neither branch and so gives nothing, as does one before its
// first sample.
std::optional<uint64_t> TGeneratorSet::ReadValueBits(
    const TGenerator& Generator, const TSlaveTables& Tables, const TGeneratorTime& Time) const
{
    std::optional<double> value;
    if (Generator.Wave.Kind == TGeneratorKind::Copy)
        value = CopiedValue(Definitions[Generator.Definition], Tables);
    else if (Samples[Generator.Definition])
        value
            = ReplayValue(*Samples[Generator.Definition], Definitions[Generator.Definition].Params.Loop, Time.Seconds);
    if (!value)
        return std::nullopt;
    // Rounded before the test, so 0.4 gives 0 and 0.5 gives 1, the same rule WaveBits follows.
    if (Generator.Wave.Bit)
        return std::round(*value) != 0 ? 1 : 0;
    return ValueBits(Generator.Wave.Type, *value);
}

std::optional<double> TGeneratorSet::CopiedValue(
    const TGeneratorDefinition& Definition, const TSlaveTables& Tables) const
{
    const TGeneratorParams& p = Definition.Params;
    try {
        double source = 0;
        if (HoldsRegisters(p.SourceTable)) {
            uint16_t registers[4] {};
            // The source is decoded with the generator's own type and the set's byte order, then
            // scaled as a number; the target's bits are made anew from the result.
            const int words = ValueWords(Definition.Type);
            ReadTableRegisters(Tables, p.SourceTable, p.SourceAddress, words, registers);
            source = BitsValue(Definition.Type, JoinValue(Order, registers, words));
        } else {
            bool bit = false;
            ReadTableBits(Tables, p.SourceTable, p.SourceAddress, 1, &bit);
            source = bit ? 1 : 0;
        }
        return source * p.Scale + p.Offset;
    } catch (const std::exception&) {
        // A source holding a bad text gives nothing to copy this tick.
        return std::nullopt;
    }
}

// Puts the value into the buffer, not into the memory. A single register takes a short path
// without SplitValue; wider values fill Words slots from Slot on. Generators that overlap
// overwrite each other here, so the order of the calls decides the winner.
void TGeneratorSet::Store(const TGenerator& Generator, uint64_t Bits)
{
    const int words = Generator.Wave.Words;
    if (words == 1 && !Generator.Wave.Bit && SwapsBytes(Order))
        Values[Generator.Slot] = SwapWordBytes(static_cast<uint16_t>(Bits));
    else if (words == 1)
        Values[Generator.Slot] = static_cast<uint16_t>(Bits);
    else
        SplitValue(Order, Bits, words, &Values[Generator.Slot]);
    // Flags all the words of a value together.
    if (MayMiss)
        std::fill_n(Fresh.begin() + Generator.Slot, words, 1);
}

void TGeneratorSet::Tick(const TSlaveTables& Tables, const TGeneratorTime& Time)
{
    // Values keeps the numbers of earlier ticks, so without clearing the flags an old value would
    // be written again over what a master has put there. Fresh is empty when nothing can miss, and
    // this does nothing.
    std::fill(Fresh.begin(), Fresh.end(), 0);
    for (TGenerator& generator : Generators) {
        const TGeneratorKind kind = generator.Wave.Kind;
        if (kind != TGeneratorKind::Copy && kind != TGeneratorKind::Replay)
            Store(generator, WaveBits(generator.Wave, Time, generator.State));
        else if (const auto bits = ReadValueBits(generator, Tables, Time))
            Store(generator, *bits);
    }
    for (const TRun& run : Runs)
        WriteRun(Tables, run);
}

void TGeneratorSet::WriteRun(const TSlaveTables& Tables, const TRun& Run)
{
    // Blocks of fresh values, each at most BlockRegisters long.
    int32_t i = 0;
    // A run of 600 fresh values goes out as blocks of 256, 256 and 88. If slot 3 of a run is not
    // fresh, one block ends before it and the next starts at 4.
    while (i < Run.Count) {
        if (MayMiss && !Fresh[Run.Slot + static_cast<size_t>(i)]) {
            ++i;
            continue;
        }
        int32_t count = 0;
        while (i + count < Run.Count && count < BlockRegisters
            && (!MayMiss || Fresh[Run.Slot + static_cast<size_t>(i + count)]))
            ++count;
        const uint16_t* values = &Values[Run.Slot + static_cast<size_t>(i)];
        if (HoldsRegisters(Run.Table)) {
            WriteTableRegisters(Tables, Run.Table, Run.First + i, count, values);
        } else {
            // The buffer holds bits as 16-bit words while the memory takes bools. BitBlock has
            // room for BlockRegisters of them, which the limit on count respects.
            std::transform(values, values + count, BitBlock.begin(), [](uint16_t v) { return v != 0; });
            WriteTableBits(Tables, Run.Table, Run.First + i, count, BitBlock.data());
        }
        i += count;
    }
}
