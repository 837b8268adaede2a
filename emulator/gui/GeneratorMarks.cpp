#include "emulator/gui/GeneratorMarks.h"

#include <algorithm>

void TGeneratorMarks::Rebuild(const TGeneratorSettings& Settings)
{
    Specs = Settings.Generators;
    std::stable_sort(Specs.begin(), Specs.end(), [](const TGeneratorSpec& a, const TGeneratorSpec& b) {
        return std::pair(a.Table, a.Address) < std::pair(b.Table, b.Address);
    });
    for (auto& owners : Owners)
        owners.clear();
    // In the order the tick writes them, so an overlapping generator marks what it wins.
    for (size_t i = 0; i < Specs.size(); ++i) {
        const TGeneratorSpec& spec = Specs[i];
        const int32_t words = GeneratorWords(spec);
        std::vector<int32_t>& owners = Owners[static_cast<size_t>(spec.Table)];
        if (owners.size() < static_cast<size_t>(spec.Address + words))
            owners.resize(static_cast<size_t>(spec.Address + words), -1);
        for (int32_t w = 0; w < words; ++w)
            owners[static_cast<size_t>(spec.Address + w)] = static_cast<int32_t>(i);
    }
}

std::string TGeneratorMarks::Mark(TMemoryTable Table, int32_t Address) const
{
    const std::vector<int32_t>& owners = Owners[static_cast<size_t>(Table)];
    if (Address < 0 || static_cast<size_t>(Address) >= owners.size() || owners[static_cast<size_t>(Address)] < 0)
        return {};
    const TGeneratorSpec& spec = Specs[static_cast<size_t>(owners[static_cast<size_t>(Address)])];
    return GeneratorKey(spec) + "=" + GeneratorText(spec);
}
