#include "emulator/gui/GeneratorMarks.h"

#include <algorithm>

void TGeneratorMarks::Rebuild(const TGeneratorSettings& Settings)
{
    Definitions = Settings.Generators;
    std::stable_sort(
        Definitions.begin(), Definitions.end(), [](const TGeneratorDefinition& a, const TGeneratorDefinition& b) {
            return std::pair(a.Table, a.Address) < std::pair(b.Table, b.Address);
        });
    for (auto& owners : Owners)
        owners.clear();
    // In the order the tick writes them, so an overlapping generator marks what it wins.
    for (size_t i = 0; i < Definitions.size(); ++i) {
        const TGeneratorDefinition& definition = Definitions[i];
        const int32_t words = GeneratorWords(definition);
        std::vector<int32_t>& owners = Owners[static_cast<size_t>(definition.Table)];
        if (owners.size() < static_cast<size_t>(definition.Address + words))
            owners.resize(static_cast<size_t>(definition.Address + words), -1);
        for (int32_t w = 0; w < words; ++w)
            owners[static_cast<size_t>(definition.Address + w)] = static_cast<int32_t>(i);
    }
}

std::string TGeneratorMarks::Mark(TMemoryTable Table, int32_t Address) const
{
    const std::vector<int32_t>& owners = Owners[static_cast<size_t>(Table)];
    if (Address < 0 || static_cast<size_t>(Address) >= owners.size() || owners[static_cast<size_t>(Address)] < 0)
        return {};
    const TGeneratorDefinition& definition = Definitions[static_cast<size_t>(owners[static_cast<size_t>(Address)])];
    return GeneratorKey(definition) + "=" + GeneratorText(definition);
}
