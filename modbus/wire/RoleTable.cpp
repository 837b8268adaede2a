/*
 * Turns role lines into a table of rules and decides from it whether a role may send a given
 * Modbus request. Parsing goes from a line to rules split at semicolons, then to function codes
 * and addresses, and throws at the first piece it cannot read. Deciding starts from the frame,
 * which gives the function code and the address spans it reaches; a single rule must permit all of
 * them.
 */
#include "modbus/wire/RoleTable.h"

#include "common/base/Errors.h"
#include "common/base/Translation.h"
#include "modbus/wire/ModbusConsts.h"
#include "modbus/wire/ModbusTypes.h"

#include <algorithm>
#include <charconv>

namespace {

constexpr uint8_t FcMaskWriteRegister = 22;
constexpr uint8_t FcReadWriteRegisters = 23;
constexpr uint8_t FcReadFifoQueue = 24;
constexpr size_t WriteAddressOffset = 12; ///< code 23's write address, then its quantity

std::string_view Trim(std::string_view Text)
{
    while (!Text.empty() && (Text.front() == ' ' || Text.front() == '\t'))
        Text.remove_prefix(1);
    while (!Text.empty() && (Text.back() == ' ' || Text.back() == '\t'))
        Text.remove_suffix(1);
    return Text;
}

[[noreturn]] void Bad(std::string_view Text)
{
    throw EConvertError(
        Format(Tr("'%s' is not a role's functions and addresses (\"1-4@0-999;6@100\")"), std::string(Text).c_str()));
}

unsigned Number(std::string_view Text, unsigned Max)
{
    Text = Trim(Text);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
    // The number must use up the whole text: "5x" stops at the x and is refused, and so is the
    // "2-3" left over from "1-2-3".
    if (Text.empty() || error != std::errc() || end != Text.data() + Text.size() || value > Max)
        Bad(Text);
    return value;
}

// "1-4,15" into first-last pairs, each within 0 to Max.
std::vector<std::pair<unsigned, unsigned>> Ranges(std::string_view Text, unsigned Max)
{
    std::vector<std::pair<unsigned, unsigned>> result;
    // The <= lets an empty last item through to Number, which refuses it, so "1," and an empty
    // list are errors. For "1-4,15" the items are "1-4" and "15", then start becomes 7, past the
    // size of 6, and the loop ends.
    for (size_t start = 0; start <= Text.size();) {
        const size_t comma = std::min(Text.find(',', start), Text.size());
        const std::string_view item = Text.substr(start, comma - start);
        const size_t dash = item.find('-');
        const unsigned first = Number(item.substr(0, dash), Max);
        const unsigned last = dash == std::string_view::npos ? first : Number(item.substr(dash + 1), Max);
        if (last < first)
            Bad(item);
        result.emplace_back(first, last);
        start = comma + 1;
    }
    return result;
}

// The first and last address of a span of Count from the word at Offset (0 counts as 1:
// the server refuses that quantity itself).
std::pair<uint16_t, uint16_t> Extent(std::span<const uint8_t> Frame, size_t Offset, unsigned Count)
{
    const unsigned first = GetWord(Frame, Offset);
    // The sum is made in unsigned, so it cannot wrap at 16 bits: 10 items from 65530 would end at
    // 65539 and are cut to 65535.
    return { static_cast<uint16_t>(first), static_cast<uint16_t>(std::min(first + std::max(Count, 1U) - 1, 65535U)) };
}

// The address spans a request reaches; none for a function without addresses.
std::vector<std::pair<uint16_t, uint16_t>> Reached(std::span<const uint8_t> Frame)
{
    switch (Frame[FunctionCodeOffset]) {
    case FcReadCoils:
    case FcReadInputBits:
    case FcReadHoldingRegisters:
    case FcReadInputRegisters:
    case FcWriteMultipleCoils:
    case FcWriteMultipleRegisters:
        return { Extent(Frame, AddressOffset, GetWord(Frame, QuantityOffset)) };
    case FcWriteSingleCoil:
    case FcWriteSingleRegister:
    case FcMaskWriteRegister:
    case FcReadFifoQueue:
        return { Extent(Frame, AddressOffset, 1) };
    case FcReadWriteRegisters:
        // The read span comes first, then the write span; Allows wants both covered.
        return { Extent(Frame, AddressOffset, GetWord(Frame, QuantityOffset)),
            Extent(Frame, WriteAddressOffset, GetWord(Frame, WriteAddressOffset + 2)) };
    default:
        return {};
    }
}

bool Covers(const TRoleRule& Rule, std::pair<uint16_t, uint16_t> Span)
{
    // One range must hold the whole span; neighbours are not joined, so 5 to 14 is not covered by
    // "0-9,10-19".
    return Rule.Ranges.empty() || std::any_of(Rule.Ranges.begin(), Rule.Ranges.end(), [&](const auto& Range) {
        return Range.first <= Span.first && Span.second <= Range.second;
    });
}

} // namespace

std::vector<TRoleRule> ParseRoleRules(std::string_view Text)
{
    std::vector<TRoleRule> rules;
    for (size_t start = 0; start <= Text.size();) {
        const size_t semicolon = std::min(Text.find(';', start), Text.size());
        const std::string_view item = Trim(Text.substr(start, semicolon - start));
        // Moved on before the empty check, since the continue below would otherwise repeat the
        // same item forever. Empty items are skipped, so a trailing ";" does no harm.
        start = semicolon + 1;
        if (item.empty())
            continue;
        const size_t at = item.find('@');
        TRoleRule rule;
        for (const auto& [first, last] : Ranges(item.substr(0, at), 255))
            for (unsigned code = first; code <= last; ++code)
                rule.Functions.set(code);
        // Without "@" Ranges stays empty, which Covers takes as every address. "1-4@" with nothing
        // after it throws instead of opening all addresses.
        if (at != std::string_view::npos)
            for (const auto& [first, last] : Ranges(item.substr(at + 1), 65535))
                rule.Ranges.emplace_back(static_cast<uint16_t>(first), static_cast<uint16_t>(last));
        rules.push_back(std::move(rule));
    }
    if (rules.empty())
        Bad(Text);
    return rules;
}

void TRoleTable::Add(std::string_view Line)
{
    const size_t equals = Line.find('=');
    const std::string name(Trim(Line.substr(0, equals)));
    if (equals == std::string_view::npos || name.empty())
        throw EConvertError(Format(Tr("'%s' is not a role (NAME=FUNCTIONS@ADDRESSES)"), std::string(Line).c_str()));
    // Parsed before the table is touched, so a line that throws leaves an earlier role of that
    // name as it was.
    auto rules = ParseRoleRules(Line.substr(equals + 1));
    const auto known = std::find_if(Roles.begin(), Roles.end(), [&](const auto& Role) { return Role.first == name; });
    if (known != Roles.end())
        known->second = std::move(rules);
    else
        Roles.emplace_back(name, std::move(rules));
}

bool TRoleTable::Allows(const std::string& Role, std::span<const uint8_t> Frame) const
{
    const auto role = std::find_if(Roles.begin(), Roles.end(), [&](const auto& Entry) { return Entry.first == Role; });
    if (Frame.size() <= FunctionCodeOffset)
        return false;
    // A short frame reads zeros for what it lacks, as the server reads it.
    TModBusRequestBuffer request {};
    std::copy_n(Frame.begin(), std::min(Frame.size(), request.size()), request.begin());
    const uint8_t function = request[FunctionCodeOffset];
    // Code 0 and a peer's exception report ask for nothing: the server handles them as ever.
    if (function == 0 || function >= ExceptionFlag)
        return true;
    if (role == Roles.end())
        return false;
    const auto spans = Reached(request);
    // The same rule must allow the function and cover every span: code 23 is refused when one rule
    // covers its read and another its write. With no spans, all_of is true and the function code
    // alone decides.
    return std::any_of(role->second.begin(), role->second.end(), [&](const TRoleRule& Rule) {
        return Rule.Functions.test(function)
            && std::all_of(spans.begin(), spans.end(), [&](const auto& Span) { return Covers(Rule, Span); });
    });
}

TRoleTable ParseRoleTable(const std::vector<std::string>& Lines)
{
    TRoleTable table;
    for (const std::string& line : Lines)
        table.Add(line);
    return table;
}
