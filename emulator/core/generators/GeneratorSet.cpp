#include "emulator/core/generators/GeneratorSet.h"

#include "emulator/core/generators/GeneratorTables.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

int WordsOf(const TGeneratorSpec& Spec)
{
    return HoldsRegisters(Spec.Table) ? ValueWords(Spec.Type) : 1;
}

// The sample playing at Seconds; none before the first. A loop lasts up to the last
// sample and one mean gap beyond it, so the last value plays about as long as the others.
std::optional<uint16_t> ReplayValue(const std::vector<TReplaySample>& Samples, bool Loop, double Seconds)
{
    double ms = Seconds * 1000;
    const int64_t last = Samples.back().Milliseconds;
    if (Loop && Samples.size() > 1 && last > 0)
        ms = std::fmod(
            ms, static_cast<double>(last) + static_cast<double>(last) / static_cast<double>(Samples.size() - 1));
    const auto after = std::upper_bound(Samples.begin(), Samples.end(), ms,
        [](double t, const TReplaySample& s) { return t < static_cast<double>(s.Milliseconds); });
    if (after == Samples.begin())
        return std::nullopt;
    return std::prev(after)->Value;
}

} // namespace

TGeneratorSet::TGeneratorSet(
    const std::vector<TGeneratorSpec>& Specs, TReplaySeries ReplaySeries, TByteOrder Order, uint64_t Seed)
    : Series(std::move(ReplaySeries))
    , Order(Order)
{
    for (const TGeneratorSpec& spec : Specs) {
        CheckGeneratorTable(spec.Table);
        if (spec.Kind == TGeneratorKind::Copy)
            CheckGeneratorTable(spec.Params.SourceTable);
        TGenerator generator { spec, {}, nullptr, 0 };
        // Apart by the golden ratio's step, so no two random generators share a sequence.
        generator.State.Random = Seed + 0x9E3779B97F4A7C15ULL * (Generators.size() + 1);
        const auto series = Series.find({ spec.Table, spec.Address });
        if (series != Series.end() && !series->second.empty())
            generator.Samples = &series->second;
        Generators.push_back(generator);
    }
    std::stable_sort(Generators.begin(), Generators.end(), [](const TGenerator& a, const TGenerator& b) {
        return std::pair(a.Spec.Table, a.Spec.Address) < std::pair(b.Spec.Table, b.Spec.Address);
    });
    // Registers that touch or overlap go into one run.
    for (TGenerator& generator : Generators) {
        const TGeneratorSpec& spec = generator.Spec;
        const int32_t end = spec.Address + WordsOf(spec);
        if (Runs.empty() || Runs.back().Table != spec.Table || spec.Address > Runs.back().First + Runs.back().Count)
            Runs.push_back({ spec.Table, spec.Address, 0, Values.size() });
        TRun& run = Runs.back();
        const int32_t grow = std::max(0, end - (run.First + run.Count));
        run.Count += grow;
        Values.resize(Values.size() + static_cast<size_t>(grow));
        generator.Slot = run.Slot + static_cast<size_t>(spec.Address - run.First);
    }
    Fresh.assign(Values.size(), 0);
}

std::optional<double> TGeneratorSet::NextValue(
    TGenerator& Generator, const TSlaveMemory& Memory, const TGeneratorTime& Time) const
{
    const TGeneratorSpec& spec = Generator.Spec;
    switch (spec.Kind) {
    case TGeneratorKind::Replay:
        if (!Generator.Samples)
            return std::nullopt;
        if (const auto value = ReplayValue(*Generator.Samples, spec.Params.Loop, Time.Seconds))
            return *value;
        return std::nullopt;
    case TGeneratorKind::Copy: {
        const TGeneratorParams& p = spec.Params;
        try {
            double source = 0;
            if (HoldsRegisters(p.SourceTable)) {
                uint16_t registers[4] {};
                const int words = ValueWords(spec.Type);
                ReadTableRegisters(Memory, p.SourceTable, p.SourceAddress, words, registers);
                source = BitsValue(spec.Type, JoinValue(Order, registers, words));
            } else {
                bool bit = false;
                ReadTableBits(Memory, p.SourceTable, p.SourceAddress, 1, &bit);
                source = bit ? 1 : 0;
            }
            return source * p.Scale + p.Offset;
        } catch (const std::exception&) {
            // A source holding a bad text gives nothing to copy this tick.
            return std::nullopt;
        }
    }
    default:
        return TimedValue(spec, Time, Generator.State);
    }
}

void TGeneratorSet::Store(const TGenerator& Generator, double Value)
{
    const TGeneratorSpec& spec = Generator.Spec;
    if (!HoldsRegisters(spec.Table)) {
        Values[Generator.Slot] = std::round(Value) != 0 ? 1 : 0;
        Fresh[Generator.Slot] = 1;
        return;
    }
    const int words = ValueWords(spec.Type);
    SplitValue(Order, ValueBits(spec.Type, Value), words, &Values[Generator.Slot]);
    std::fill_n(Fresh.begin() + static_cast<ptrdiff_t>(Generator.Slot), words, 1);
}

void TGeneratorSet::Tick(TSlaveMemory& Memory, const TGeneratorTime& Time)
{
    std::fill(Fresh.begin(), Fresh.end(), 0);
    for (TGenerator& generator : Generators)
        if (const auto value = NextValue(generator, Memory, Time))
            Store(generator, *value);
    for (const TRun& run : Runs)
        WriteRun(Memory, run);
}

void TGeneratorSet::WriteRun(TSlaveMemory& Memory, const TRun& Run)
{
    // Blocks of fresh values, each at most BlockRegisters long.
    int32_t i = 0;
    while (i < Run.Count) {
        if (!Fresh[Run.Slot + static_cast<size_t>(i)]) {
            ++i;
            continue;
        }
        int32_t count = 0;
        while (i + count < Run.Count && count < BlockRegisters && Fresh[Run.Slot + static_cast<size_t>(i + count)])
            ++count;
        const uint16_t* values = &Values[Run.Slot + static_cast<size_t>(i)];
        if (HoldsRegisters(Run.Table)) {
            WriteTableRegisters(Memory, Run.Table, Run.First + i, count, values);
        } else {
            std::transform(values, values + count, BitBlock.begin(), [](uint16_t v) { return v != 0; });
            WriteTableBits(Memory, Run.Table, Run.First + i, count, BitBlock.data());
        }
        i += count;
    }
}
