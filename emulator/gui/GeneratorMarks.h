#pragma once
// Which rows of the tables a generator drives, for the mark the grids put on them: the
// generator's text for every register it writes, looked up per cell as the grid paints.
#include "emulator/core/project/GeneratorDefinition.h"

#include <string>
#include <vector>

class TGeneratorMarks {
public:
    /// Takes the generators as they are now.
    void Rebuild(const TGeneratorSettings& Settings);
    /// "holding:4=sine:..." for a register or bit a generator writes; empty for the others.
    std::string Mark(TMemoryTable Table, int32_t Address) const;

private:
    std::vector<TGeneratorDefinition> Definitions;
    /// Per table, per address: the index in Definitions of the generator writing it, or -1.
    std::vector<std::vector<int32_t>> Owners = std::vector<std::vector<int32_t>>(4);
};
