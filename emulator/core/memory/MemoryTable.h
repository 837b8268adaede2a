#pragma once
// The four tables of a Modbus slave, by the names the command line and the files use.
#include <optional>
#include <string_view>

enum class TMemoryTable { Coils, DiscreteInputs, InputRegisters, HoldingRegisters };

/// "coils", "discrete", "input" or "holding".
constexpr const char* MemoryTableName(TMemoryTable Table)
{
    switch (Table) {
    case TMemoryTable::Coils:
        return "coils";
    case TMemoryTable::DiscreteInputs:
        return "discrete";
    case TMemoryTable::InputRegisters:
        return "input";
    case TMemoryTable::HoldingRegisters:
        break;
    }
    return "holding";
}

/// Whether the table holds 16-bit registers rather than bits.
constexpr bool HoldsRegisters(TMemoryTable Table)
{
    return Table == TMemoryTable::InputRegisters || Table == TMemoryTable::HoldingRegisters;
}

/// The table named Text (one of the four names, any case); none for any other text.
std::optional<TMemoryTable> MemoryTableNamed(std::string_view Text);
