#pragma once
// What masters may reach of a slave's map, beyond its table sizes: ranges that do not
// exist (gaps: any request touching one is refused) and ranges that are read-only (a
// write touching one is refused). Addresses are Modbus protocol addresses, from 0. The
// server asks once per request before anything is read or stored, so the question costs a
// branch for a map without rules and a binary search for one with rules.
#include "modbus/wire/ModbusConsts.h"

#include <algorithm>
#include <cstdint>
#include <vector>

/// Addresses First to Last, both included.
struct TAddressRange {
    uint16_t First = 0;
    uint16_t Last = 0;
    bool operator==(const TAddressRange&) const = default;
};

/// Ranges sorted by address and apart from each other (the readers of texts check that).
class TAddressRanges {
public:
    TAddressRanges() = default;
    /// Ranges already sorted and apart.
    explicit TAddressRanges(std::vector<TAddressRange> Sorted)
        : List(std::move(Sorted))
    {
    }

    const std::vector<TAddressRange>& Items() const { return List; }
    bool Empty() const { return List.empty(); }
    /// Whether any address of First .. Last lies in a range.
    bool Touches(uint32_t First, uint32_t Last) const
    {
        // The first range that ends at or after First is the only one that can hold it.
        const auto range = std::lower_bound(List.begin(), List.end(), First,
            [](const TAddressRange& Range, uint32_t Address) { return Range.Last < Address; });
        return range != List.end() && range->First <= Last;
    }
    /// Whether Address lies in a range.
    bool Holds(uint32_t Address) const { return Touches(Address, Address); }

    bool operator==(const TAddressRanges&) const = default;

private:
    std::vector<TAddressRange> List;
};

/// The rules of one table.
struct TAccessRules {
    TAddressRanges Gaps;
    TAddressRanges ReadOnly;
    bool Empty() const { return Gaps.Empty() && ReadOnly.Empty(); }
    bool operator==(const TAccessRules&) const = default;
};

/// The rules of the tables that the function codes reach: coils (1, 5, 15), input bits (2),
/// holding registers (3, 6, 16) and input registers (4).
struct TModBusAccessMap {
    TAccessRules Coils;
    TAccessRules InputBits;
    TAccessRules HoldingRegisters;
    TAccessRules InputRegisters;

    bool Empty() const
    {
        return Coils.Empty() && InputBits.Empty() && HoldingRegisters.Empty() && InputRegisters.Empty();
    }
    /// Whether a request of FunctionCode for Count items from Address must be refused
    /// (exception 2): it touches a gap, or it writes and touches a read-only range.
    bool Refuses(uint8_t FunctionCode, uint32_t Address, uint32_t Count) const
    {
        const TAccessRules* rules = RulesOf(FunctionCode);
        if (rules == nullptr || rules->Empty())
            return false;
        const uint32_t last = Address + Count - 1;
        return rules->Gaps.Touches(Address, last) || (Writes(FunctionCode) && rules->ReadOnly.Touches(Address, last));
    }
    /// The rules FunctionCode meets; none for a function that reaches no table.
    const TAccessRules* RulesOf(uint8_t FunctionCode) const
    {
        switch (FunctionCode) {
        case FcReadCoils:
        case FcWriteSingleCoil:
        case FcWriteMultipleCoils:
            return &Coils;
        case FcReadInputBits:
            return &InputBits;
        case FcReadHoldingRegisters:
        case FcWriteSingleRegister:
        case FcWriteMultipleRegisters:
            return &HoldingRegisters;
        case FcReadInputRegisters:
            return &InputRegisters;
        default:
            return nullptr;
        }
    }
    static bool Writes(uint8_t FunctionCode)
    {
        return FunctionCode == FcWriteSingleCoil || FunctionCode == FcWriteMultipleCoils
            || FunctionCode == FcWriteSingleRegister || FunctionCode == FcWriteMultipleRegisters;
    }

    bool operator==(const TModBusAccessMap&) const = default;
};
