#pragma once
// The device model in the project file: which tables functions 4 and 2 read and how many
// rows own ones have ([Project] InputRegisters, DiscreteInputs, NumInputRegisters,
// NumDiscreteInputs), and the access map ([AccessMap] Gaps.TABLE and ReadOnly.TABLE, each
// a list of address ranges "100-199,300"). A project that uses none of it has none of
// these keys and gets none written, so it is saved as it was; a key the file already has
// is written with the value in force.
#include "common/files/IniFile.h"
#include "emulator/core/memory/InputTables.h"
#include "modbus/wire/AccessMap.h"

#include <string>
#include <string_view>

constexpr const char* AccessMapSection = "AccessMap";

/// Ranges as "100-199,300"; "" for none.
std::string AddressRangesText(const TAddressRanges& Ranges);
/// The reverse, blanks allowed. Throws EConvertError for an item that is no address or
/// range, and for ranges that overlap.
TAddressRanges ParseAddressRanges(std::string_view Text);

/// The rules masters meet in Table.
TAccessRules& TableRules(TModBusAccessMap& Map, TMemoryTable Table);
const TAccessRules& TableRules(const TModBusAccessMap& Map, TMemoryTable Table);

/// Throws EConvertError naming the table when a range of Map reaches past the addresses
/// masters reach in it, or when a gap and a read-only range overlap.
void CheckAccessMap(const TModBusAccessMap& Map, const TSlaveTables& Tables);
/// Cuts every range to the addresses masters reach in its table; ranges wholly beyond go.
void CutAccessMap(TModBusAccessMap& Map, const TSlaveTables& Tables);

/// What the window's row menu makes of a range of addresses.
enum class TAccessMark { Open, Gap, ReadOnly };
/// Addresses First .. Last become Mark in Rules, leaving the rest of both lists as it was;
/// a range that meets one of the same kind joins it.
void MarkAddresses(TAccessRules& Rules, uint16_t First, uint16_t Last, TAccessMark Mark);

/// Reads the modes and counts into Tables (they take effect as read), then the access map,
/// which replaces Map only when it is whole and fits the tables. Throws EConvertError
/// naming the key and the file for a value that cannot be taken.
void ReadDeviceMap(const TIniFile& Ini, TSlaveTables& Tables, TModBusAccessMap& Map);
/// Writes the keys that are not at their defaults, and those the file already has.
void WriteDeviceMap(TIniFile& Ini, const TSlaveTables& Tables, const TModBusAccessMap& Map);
