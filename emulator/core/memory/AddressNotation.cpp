/*
 * Turns a table address into the text shown for it and back, in any of the three numberings, and
 * does the same for the names of the numberings. Inside the program an address counts from 0; the
 * bases that count from 1 add one on the way out and take it off on the way in. Both directions
 * take the PLC digit from PlcDigit, so text written for one table is refused for another. Text
 * that gives no valid address yields an empty optional rather than an exception.
 */
#include "emulator/core/memory/AddressNotation.h"

#include "common/base/Conversions.h"

#include <algorithm>
#include <charconv>
#include <strings.h>

namespace {

constexpr int32_t MaxAddress = 65535;
constexpr int32_t FourDigits = 9999;

char PlcDigit(TMemoryTable Table)
{
    switch (Table) {
    case TMemoryTable::Coils:
        return '0';
    case TMemoryTable::DiscreteInputs:
        return '1';
    case TMemoryTable::InputRegisters:
        return '3';
    case TMemoryTable::HoldingRegisters:
        break;
    }
    return '4';
}

// The number must fill the whole text: from_chars stops quietly at the first foreign character, so
// "12a" is refused by the test of ptr. An empty text and a number too large for int32_t give none
// as well.
std::optional<int32_t> Decimal(std::string_view Text)
{
    int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
    if (Text.empty() || ec != std::errc() || ptr != Text.data() + Text.size())
        return std::nullopt;
    return value;
}

std::string_view Trimmed(std::string_view Text)
{
    const size_t first = Text.find_first_not_of(" \t");
    // Blank text ends here, because substr throws when its start is npos.
    if (first == std::string_view::npos)
        return {};
    return Text.substr(first, Text.find_last_not_of(" \t") - first + 1);
}

} // namespace

std::string AddressText(TAddressBase Base, TMemoryTable Table, int32_t Address)
{
    switch (Base) {
    case TAddressBase::Zero:
        return std::to_string(Address);
    case TAddressBase::One:
        return std::to_string(Address + 1);
    case TAddressBase::Plc:
        break;
    }
    std::string number = std::to_string(Address + 1);
    // Address 0 of the holding registers becomes "1", padded to "0001", and reads 40001. Address
    // 9999 becomes 10000, which needs five digits, and reads 410000.
    const size_t width = Address + 1 > FourDigits ? 5 : 4;
    return PlcDigit(Table) + std::string(width - std::min(width, number.size()), '0') + number;
}

std::optional<int32_t> AddressFromText(TAddressBase Base, TMemoryTable Table, std::string_view Text)
{
    const std::string_view text = Trimmed(Text);
    std::optional<int32_t> address;
    switch (Base) {
    case TAddressBase::Zero:
        address = TryStrToInt(text);
        break;
    case TAddressBase::One:
        if (const auto number = TryStrToInt(text))
            address = *number - 1;
        break;
    // The length has to match the number: 410000 is accepted, but 400001 is not, since 1 fits into
    // four digits and is written 40001.
    case TAddressBase::Plc:
        // Only the very form AddressText writes: the table's digit, then 4 or 5 digits.
        if (text.size() >= 5 && text.size() <= 6 && text[0] == PlcDigit(Table)
            && text.find_first_not_of("0123456789") == std::string_view::npos)
            if (const auto number = Decimal(text.substr(1)); number && (text.size() == 5) == (*number <= FourDigits))
                address = *number - 1;
        break;
    }
    // Catches numbers that parse but lie outside the table: a 0 in a base counting from 1 arrives
    // here as -1, and 65537 as 65536.
    if (!address || *address < 0 || *address > MaxAddress)
        return std::nullopt;
    return address;
}

const char* AddressBaseName(TAddressBase Base)
{
    switch (Base) {
    case TAddressBase::Zero:
        return "0";
    case TAddressBase::One:
        return "1";
    case TAddressBase::Plc:
        break;
    }
    return "PLC";
}

std::optional<TAddressBase> AddressBaseNamed(std::string_view Text)
{
    // A string_view need not end in a zero byte, which strcasecmp relies on, hence the copy into a
    // string.
    for (const TAddressBase base : { TAddressBase::Zero, TAddressBase::One, TAddressBase::Plc })
        if (strcasecmp(std::string(Text).c_str(), AddressBaseName(base)) == 0)
            return base;
    return std::nullopt;
}
