#pragma once
// The control API's one way into the slave's tables: ranges of values read and written by
// protocol address (from 0), registers as 16-bit words or, through a value type, as
// 32- and 64-bit integers and floats over 2 or 4 registers in a byte order. A refused
// request throws EControlRequest and changes nothing.
#include "emulator/core/memory/ByteOrder.h"
#include "emulator/core/memory/InputTables.h"
#include "emulator/core/memory/MemoryTable.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string_view>

enum class TApiValueType { U16, I16, U32, I32, U64, I64, F32, F64, Bool };

/// "u16", "i16", "u32", "i32", "u64", "i64", "f32", "f64" or "bool".
const char* ValueTypeName(TApiValueType Type);
/// The type named Text; none for any other text.
std::optional<TApiValueType> ValueTypeNamed(std::string_view Text);

/// Values of one type from a first address on.
struct TTableRange {
    TMemoryTable Table = TMemoryTable::HoldingRegisters;
    int32_t Start = 0;
    int32_t Count = 1; ///< values, each of the type's width
    TApiValueType Type = TApiValueType::U16; ///< Bool for the bit tables
    TByteOrder Order = TByteOrder::CDAB;
};

/// The range's values as a JSON array (booleans for bits, numbers for registers).
nlohmann::json ReadTable(const TSlaveTables& Tables, const TTableRange& Range);
/// Writes Values (a JSON array, its length the range's Count) from Range.Start on.
void WriteTable(const TSlaveTables& Tables, const TTableRange& Range, const nlohmann::json& Values);
