#pragma once
// The one way generators reach a table of the slave, by its name and with addresses
// counting from 0: the table as masters read it (input registers in Holding mode are the
// holding registers). Input registers that read zeros hold nothing to write.
#include "emulator/core/memory/InputTables.h"
#include "emulator/core/memory/MemoryTable.h"
#include "emulator/core/project/GeneratorDefinition.h"

#include <cstdint>
#include <vector>

/// Throws EConvertError naming the first generator whose registers or bit lie beyond
/// its table's size, or whose table (or copy source's table) holds nothing.
void CheckGeneratorsFit(const std::vector<TGeneratorDefinition>& Definitions, const TSlaveTables& Tables);

/// Count registers of a register table from Address on. Throws std::runtime_error for a
/// table that holds nothing, EConvertError for a bad stored text.
void ReadTableRegisters(const TSlaveTables& Tables, TMemoryTable Table, int32_t Address, int32_t Count, uint16_t* Data);
/// Writes Count registers of a register table from Address on.
void WriteTableRegisters(
    const TSlaveTables& Tables, TMemoryTable Table, int32_t Address, int32_t Count, const uint16_t* Data);
/// Count bits of a bit table from Address on.
void ReadTableBits(const TSlaveTables& Tables, TMemoryTable Table, int32_t Address, int32_t Count, bool* Data);
/// Writes Count bits of a bit table from Address on.
void WriteTableBits(const TSlaveTables& Tables, TMemoryTable Table, int32_t Address, int32_t Count, const bool* Data);
