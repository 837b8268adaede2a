#pragma once
// The texts of Modbus addresses in each address base. PLC notation gives the table's digit
// and four digits from 0001 to 9999; addresses from 9999 on take five digits (410000 is
// holding register address 9999), as devices with large maps number them.
#include "emulator/core/memory/AddressBase.h"
#include "emulator/core/memory/MemoryTable.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// How Address (0 to 65535) of Table shows in Base.
std::string AddressText(TAddressBase Base, TMemoryTable Table, int32_t Address);
/// The address that Text shows in Base for Table (blanks around it allowed; from 0 and
/// from 1 also in "$10" hexadecimal); none for any other text, a PLC number of another
/// table included.
std::optional<int32_t> AddressFromText(TAddressBase Base, TMemoryTable Table, std::string_view Text);
