#pragma once
// A slave's two memories and its four tables over them, for tests that write through the
// tables and read the registers back.
#include "emulator/core/memory/InputTables.h"
#include "emulator/core/memory/SlaveMemory.h"

#include <cstdint>
#include <vector>

struct TSlaveTablesFixture {
    /// Holding registers from address First on (addresses count from 0).
    std::vector<uint16_t> Registers(int32_t First, int32_t Count) const
    {
        std::vector<uint16_t> values(static_cast<size_t>(Count));
        Memory.GetRegisterValues(First + 1, Count, values.data());
        return values;
    }

    TSlaveMemory Memory;
    TSlaveMemory Inputs;
    TSlaveTables Tables { Memory, Inputs };
};
