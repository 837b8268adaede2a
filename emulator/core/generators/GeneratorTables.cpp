/*
 * Connects generators to the slave's tables. Reads and writes all look up the table's memory
 * through HolderOf, which throws when there is none, so they need no null test of their own.
 * CheckGeneratorsFit makes the same lookup, and a size check, for a whole list of definitions
 * without touching a value, and stops at the first that does not fit.
 */
#include "emulator/core/generators/GeneratorTables.h"

#include "common/base/Errors.h"
#include "common/base/Translation.h"

#include <stdexcept>

namespace {

TSlaveMemory& HolderOf(const TSlaveTables& Tables, TMemoryTable Table)
{
    TSlaveMemory* memory = Tables.Holder(Table);
    if (!memory)
        throw std::runtime_error(Format(Tr("the table \"%s\" is not available"), MemoryTableName(Table)));
    return *memory;
}

} // namespace

void CheckGeneratorsFit(const std::vector<TGeneratorDefinition>& Definitions, const TSlaveTables& Tables)
{
    for (const TGeneratorDefinition& definition : Definitions) {
        const std::string key = GeneratorKey(definition);
        // HolderOf's message names the table alone; it is thrown again as EConvertError with the
        // generator's key in front, so the reader learns which definition to change.
        try {
            HolderOf(Tables, definition.Table);
            if (definition.Kind == TGeneratorKind::Copy)
                HolderOf(Tables, definition.Params.SourceTable);
        } catch (const std::runtime_error& error) {
            throw EConvertError(Format(Tr("generator %s: %s"), key.c_str(), error.what()));
        }
        const int32_t size = Tables.Count(definition.Table);
        // Addresses count from 0, so the end may equal the size: in a table of 100 rows a
        // two-register value fits at 98 (98 + 2 = 100) but not at 99.
        if (definition.Address + GeneratorWords(definition) > size)
            throw EConvertError(Format(Tr("generator %s: the table \"%s\" has %d rows"), key.c_str(),
                MemoryTableName(definition.Table), size));
    }
}

// Register and bit n is row n + 1 of the memory.
void ReadTableRegisters(const TSlaveTables& Tables, TMemoryTable Table, int32_t Address, int32_t Count, uint16_t* Data)
{
    HolderOf(Tables, Table).GetRegisterValues(Address + 1, Count, Data);
}

void WriteTableRegisters(
    const TSlaveTables& Tables, TMemoryTable Table, int32_t Address, int32_t Count, const uint16_t* Data)
{
    HolderOf(Tables, Table).SetRegisterValues(Address + 1, Count, Data);
}

void ReadTableBits(const TSlaveTables& Tables, TMemoryTable Table, int32_t Address, int32_t Count, bool* Data)
{
    HolderOf(Tables, Table).GetBitValues(Address + 1, Count, Data);
}

void WriteTableBits(const TSlaveTables& Tables, TMemoryTable Table, int32_t Address, int32_t Count, const bool* Data)
{
    HolderOf(Tables, Table).SetBitValues(Address + 1, Count, Data);
}
