#pragma once
// The one way generators reach a table of the memory, by its name and with addresses
// counting from 0. The memory holds coils and holding registers; a generator on the
// input registers or the discrete inputs is refused with a clear error until those
// tables are part of the memory.
#include "emulator/core/memory/MemoryTable.h"
#include "emulator/core/memory/SlaveMemory.h"
#include "emulator/core/project/GeneratorSpec.h"

#include <cstdint>
#include <vector>

/// Whether generators can reach Table.
bool GeneratorTableAvailable(TMemoryTable Table);
/// Throws std::runtime_error naming the table when generators cannot reach it.
void CheckGeneratorTable(TMemoryTable Table);

/// Throws EConvertError naming the first generator whose registers or bit lie beyond
/// its table's size in Memory, or whose table (or copy source's table) generators cannot
/// reach.
void CheckGeneratorsFit(const std::vector<TGeneratorSpec>& Specs, const TSlaveMemory& Memory);

/// Count registers of a register table from Address on. Throws what CheckGeneratorTable
/// throws, and EConvertError for a bad stored text.
void ReadTableRegisters(const TSlaveMemory& Memory, TMemoryTable Table, int32_t Address, int32_t Count, uint16_t* Data);
/// Writes Count registers of a register table from Address on.
void WriteTableRegisters(
    TSlaveMemory& Memory, TMemoryTable Table, int32_t Address, int32_t Count, const uint16_t* Data);
/// Count bits of a bit table from Address on.
void ReadTableBits(const TSlaveMemory& Memory, TMemoryTable Table, int32_t Address, int32_t Count, bool* Data);
/// Writes Count bits of a bit table from Address on.
void WriteTableBits(TSlaveMemory& Memory, TMemoryTable Table, int32_t Address, int32_t Count, const bool* Data);
