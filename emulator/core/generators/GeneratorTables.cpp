#include "emulator/core/generators/GeneratorTables.h"

#include "common/base/Errors.h"
#include "common/base/Translation.h"

#include <stdexcept>

bool GeneratorTableAvailable(TMemoryTable Table)
{
    return Table == TMemoryTable::HoldingRegisters || Table == TMemoryTable::Coils;
}

void CheckGeneratorTable(TMemoryTable Table)
{
    if (!GeneratorTableAvailable(Table))
        throw std::runtime_error(Format(Tr("the table \"%s\" is not available"), MemoryTableName(Table)));
}

void CheckGeneratorsFit(const std::vector<TGeneratorSpec>& Specs, const TSlaveMemory& Memory)
{
    for (const TGeneratorSpec& spec : Specs) {
        const int32_t size = HoldsRegisters(spec.Table) ? Memory.NumRegisters() : Memory.NumBits();
        const std::string key = GeneratorKey(spec);
        try {
            CheckGeneratorTable(spec.Table);
            if (spec.Kind == TGeneratorKind::Copy)
                CheckGeneratorTable(spec.Params.SourceTable);
        } catch (const std::runtime_error& error) {
            throw EConvertError(Format(Tr("generator %s: %s"), key.c_str(), error.what()));
        }
        if (spec.Address + GeneratorWords(spec) > size)
            throw EConvertError(Format(
                Tr("generator %s: the table \"%s\" has %d rows"), key.c_str(), MemoryTableName(spec.Table), size));
    }
}

// Register and bit n is row n + 1 of the memory.
void ReadTableRegisters(const TSlaveMemory& Memory, TMemoryTable Table, int32_t Address, int32_t Count, uint16_t* Data)
{
    CheckGeneratorTable(Table);
    Memory.GetRegisterValues(Address + 1, Count, Data);
}

void WriteTableRegisters(TSlaveMemory& Memory, TMemoryTable Table, int32_t Address, int32_t Count, const uint16_t* Data)
{
    CheckGeneratorTable(Table);
    Memory.SetRegisterValues(Address + 1, Count, Data);
}

void ReadTableBits(const TSlaveMemory& Memory, TMemoryTable Table, int32_t Address, int32_t Count, bool* Data)
{
    CheckGeneratorTable(Table);
    Memory.GetBitValues(Address + 1, Count, Data);
}

void WriteTableBits(TSlaveMemory& Memory, TMemoryTable Table, int32_t Address, int32_t Count, const bool* Data)
{
    CheckGeneratorTable(Table);
    Memory.SetBitValues(Address + 1, Count, Data);
}
