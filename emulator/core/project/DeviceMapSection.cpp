/*
 * Loads and saves the project settings that choose the source of the input tables and list each
 * table's gaps and read-only addresses, and holds the operations on those address lists.
 * ReadDeviceMap sets the modes and counts, parses the lists into a local map, has CheckAccessMap
 * compare it with the tables, and then hands it over; WriteDeviceMap puts the same keys back.
 * CutAccessMap trims a map to the tables where CheckAccessMap would throw, and MarkAddresses edits
 * the lists of one table. The lists are kept sorted and free of overlaps, and a gap must not share
 * an address with a read-only range.
 */
#include "emulator/core/project/DeviceMapSection.h"

#include "common/base/Conversions.h"
#include "common/base/Errors.h"
#include "common/base/Translation.h"
#include "emulator/core/project/SimulationSection.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace {

constexpr const char* ProjectSection = "Project";
// Taken for both the input registers and the discrete inputs when the file has no count.
constexpr int32_t DefaultInputCount = 1000;
// Reading, checking, cutting and writing all walk this list, so its order decides which table's
// error is reported first.
constexpr TMemoryTable AllTables[] = { TMemoryTable::Coils, TMemoryTable::DiscreteInputs, TMemoryTable::InputRegisters,
    TMemoryTable::HoldingRegisters };

std::string RangeText(const TAddressRange& Range)
{
    return AddressRangeText(Range.First, Range.Last);
}

// Reading and writing both build the key here, so the two cannot drift apart.
std::string GapsKey(TMemoryTable Table)
{
    return std::string("Gaps.") + MemoryTableName(Table);
}

std::string ReadOnlyKey(TMemoryTable Table)
{
    return std::string("ReadOnly.") + MemoryTableName(Table);
}

// The first address where two sorted lists meet; none when they never do.
std::optional<uint16_t> FirstShared(const TAddressRanges& A, const TAddressRanges& B)
{
    for (const TAddressRange& range : A.Items())
        for (const TAddressRange& other : B.Items())
            if (range.First <= other.Last && other.First <= range.Last)
                return std::max(range.First, other.First);
    return std::nullopt;
}

} // namespace

// An empty list gives "", which ParseAddressRanges reads back as no ranges.
std::string AddressRangesText(const TAddressRanges& Ranges)
{
    std::string text;
    for (const TAddressRange& range : Ranges.Items()) {
        if (!text.empty())
            text += ',';
        // A range of every address has no empty text here: that means none.
        text += range.First == 0 && range.Last == 65535 ? "0-65535" : RangeText(range);
    }
    return text;
}

// Items may come in any order and are returned sorted. A blank item is skipped, so a trailing
// comma does no harm.
TAddressRanges ParseAddressRanges(std::string_view Text)
{
    std::vector<TAddressRange> ranges;
    // The last item ends at Text.size(), which moves start one past it and stops the loop. For
    // "1-3,7" start goes 0, 4, 6; an empty text gets one pass with a blank item.
    for (size_t start = 0; start <= Text.size();) {
        const size_t end = std::min(Text.find(',', start), Text.size());
        const std::string_view item = Text.substr(start, end - start);
        if (item.find_first_not_of(" \t") != std::string_view::npos) {
            const auto [first, last] = ParseAddressRange(item);
            ranges.push_back({ first, last });
        }
        start = end + 1;
    }
    std::sort(ranges.begin(), ranges.end(), [](const auto& A, const auto& B) { return A.First < B.First; });
    // After sorting, comparing neighbours is enough to find an overlap. Ranges that share an
    // address, such as 1-5 and 5-9, are refused; ranges that merely touch, such as 1-3 and 4-6,
    // pass and stay separate.
    for (size_t i = 1; i < ranges.size(); ++i)
        if (ranges[i].First <= ranges[i - 1].Last)
            throw EConvertError(Format(
                Tr("the ranges %s and %s overlap"), RangeText(ranges[i - 1]).c_str(), RangeText(ranges[i]).c_str()));
    return TAddressRanges(std::move(ranges));
}

TAccessRules& TableRules(TModBusAccessMap& Map, TMemoryTable Table)
{
    // Casting const away is allowed because the caller handed over a map it may change; the choice
    // of table stays in the const overload.
    return const_cast<TAccessRules&>(TableRules(std::as_const(Map), Table));
}

const TAccessRules& TableRules(const TModBusAccessMap& Map, TMemoryTable Table)
{
    switch (Table) {
    case TMemoryTable::Coils:
        return Map.Coils;
    case TMemoryTable::DiscreteInputs:
        return Map.InputBits;
    case TMemoryTable::InputRegisters:
        return Map.InputRegisters;
    case TMemoryTable::HoldingRegisters:
        break;
    }
    return Map.HoldingRegisters;
}

// Throws at the first violation and changes nothing. For each table the bounds are tested before
// the overlap of the two lists.
void CheckAccessMap(const TModBusAccessMap& Map, const TSlaveTables& Tables)
{
    for (const TMemoryTable table : AllTables) {
        const TAccessRules& rules = TableRules(Map, table);
        const int32_t count = Tables.Count(table);
        for (const TAddressRanges* ranges : { &rules.Gaps, &rules.ReadOnly })
            for (const TAddressRange& range : ranges->Items())
                if (range.Last >= count)
                    throw EConvertError(count == 0
                            ? Format(Tr("%s: the range %s lies outside the table, which is empty"),
                                MemoryTableName(table), RangeText(range).c_str())
                            : Format(Tr("%s: the range %s lies outside the table (0 to %d)"), MemoryTableName(table),
                                RangeText(range).c_str(), count - 1));
        if (const auto shared = FirstShared(rules.Gaps, rules.ReadOnly))
            throw EConvertError(
                Format(Tr("%s: a gap and a read-only range overlap at %d"), MemoryTableName(table), int { *shared }));
    }
}

// Brings the lists within the bounds that CheckAccessMap tests, for tables that may have become
// smaller. With 100 rows, 90-120 becomes 90-99 and 100-110 is dropped. The order of the ranges is
// kept, and overlaps between the two lists are not examined.
void CutAccessMap(TModBusAccessMap& Map, const TSlaveTables& Tables)
{
    for (const TMemoryTable table : AllTables) {
        const int32_t count = Tables.Count(table);
        TAccessRules& rules = TableRules(Map, table);
        for (TAddressRanges* ranges : { &rules.Gaps, &rules.ReadOnly }) {
            std::vector<TAddressRange> kept;
            for (TAddressRange range : ranges->Items()) {
                // This also covers an empty table: every range is skipped, so count - 1 below is
                // at least 0 and fits the cast.
                if (range.First >= count)
                    continue;
                range.Last = static_cast<uint16_t>(std::min<int32_t>(range.Last, count - 1));
                kept.push_back(range);
            }
            *ranges = TAddressRanges(std::move(kept));
        }
    }
}

// Map is replaced as the last step, so an error leaves it as it was. Tables is changed along the
// way, and modes or counts set before an error stay set.
void ReadDeviceMap(const TIniFile& Ini, TSlaveTables& Tables, TModBusAccessMap& Map)
{
    // An error names the key and the file, as for the other sections.
    const auto read = [&](const char* Section, const std::string& Key,
                          const std::function<void(const std::string&)>& Take) {
        // With the key absent Take is not run, so whatever was set beforehand stands: the default
        // mode, or an empty list.
        if (!Ini.ValueExists(Section, Key))
            return;
        const std::string text = Ini.ReadString(Section, Key, "");
        try {
            Take(text);
        } catch (const EConvertError& error) {
            throw EConvertError(Format(Tr("\"%s\" is not a valid value for key %s in section [%s] of \"%s\": %s"),
                VisibleText(text).c_str(), Key.c_str(), Section, VisibleText(Ini.FileName()).c_str(), error.what()));
        }
    };
    // A project without the keys is one of the first kind, whatever was open before.
    Tables.SetInputRegisters(TInputRegisterMode::Zeros);
    Tables.SetDiscreteInputs(TDiscreteInputMode::Coils);
    read(ProjectSection, "InputRegisters", [&](const std::string& Text) {
        const auto mode = InputRegisterModeNamed(Text);
        if (!mode)
            throw EConvertError(Tr("the modes are Zeros, Holding and Own"));
        Tables.SetInputRegisters(*mode);
    });
    read(ProjectSection, "DiscreteInputs", [&](const std::string& Text) {
        const auto mode = DiscreteInputModeNamed(Text);
        if (!mode)
            throw EConvertError(Tr("the modes are Coils and Own"));
        Tables.SetDiscreteInputs(*mode);
    });
    // The modes and counts come before the access map because CheckAccessMap asks Tables for the
    // size of each table.
    Tables.Inputs.SetNumRegisters(Ini.ReadInteger(ProjectSection, "NumInputRegisters", DefaultInputCount));
    Tables.Inputs.SetNumBits(Ini.ReadInteger(ProjectSection, "NumDiscreteInputs", DefaultInputCount));

    // Starting from an empty map means that no range of the previously open project survives when
    // its key is absent here.
    TModBusAccessMap map;
    for (const TMemoryTable table : AllTables) {
        TAccessRules& rules = TableRules(map, table);
        read(AccessMapSection, GapsKey(table), [&](const std::string& Text) { rules.Gaps = ParseAddressRanges(Text); });
        read(AccessMapSection, ReadOnlyKey(table),
            [&](const std::string& Text) { rules.ReadOnly = ParseAddressRanges(Text); });
    }
    // The lists are checked together once all are read, as an overlap involves two keys; the error
    // therefore names the section and the file, not one key.
    try {
        CheckAccessMap(map, Tables);
    } catch (const EConvertError& error) {
        throw EConvertError(Format(
            Tr("section [%s] of \"%s\": %s"), AccessMapSection, VisibleText(Ini.FileName()).c_str(), error.what()));
    }
    Map = std::move(map);
}

// A setting at its default adds no key, so a project that does not use these features gains no new
// lines.
void WriteDeviceMap(TIniFile& Ini, const TSlaveTables& Tables, const TModBusAccessMap& Map)
{
    const bool registersUsed = Tables.InputRegisters() != TInputRegisterMode::Zeros;
    const bool bitsUsed = Tables.DiscreteInputs() != TDiscreteInputMode::Coils;
    const auto write = [&](const char* Section, const std::string& Key, bool Used, const std::string& Value) {
        // A key already in the file is written even when unused. Otherwise a list that was emptied
        // would leave its old ranges in the file, and the next load would bring them back.
        if (Used || Ini.ValueExists(Section, Key))
            Ini.WriteString(Section, Key, Value);
    };
    write(ProjectSection, "InputRegisters", registersUsed, InputRegisterModeName(Tables.InputRegisters()));
    // The count goes with Own alone, while the mode above is also written for Holding.
    write(ProjectSection, "NumInputRegisters", Tables.InputRegisters() == TInputRegisterMode::Own,
        std::to_string(Tables.Inputs.NumRegisters()));
    write(ProjectSection, "DiscreteInputs", bitsUsed, DiscreteInputModeName(Tables.DiscreteInputs()));
    // One flag serves both keys here because the modes are just Coils and Own.
    write(ProjectSection, "NumDiscreteInputs", bitsUsed, std::to_string(Tables.Inputs.NumBits()));
    for (const TMemoryTable table : AllTables) {
        const TAccessRules& rules = TableRules(Map, table);
        write(AccessMapSection, GapsKey(table), !rules.Gaps.Empty(), AddressRangesText(rules.Gaps));
        write(AccessMapSection, ReadOnlyKey(table), !rules.ReadOnly.Empty(), AddressRangesText(rules.ReadOnly));
    }
}

namespace {

// Ranges without First .. Last; a range across it is split in two.
std::vector<TAddressRange> Without(const TAddressRanges& Ranges, uint16_t First, uint16_t Last)
{
    std::vector<TAddressRange> kept;
    for (const TAddressRange& range : Ranges.Items()) {
        if (range.Last < First || range.First > Last) {
            kept.push_back(range);
            continue;
        }
        // Both parts may remain: 10-20 without 13-15 leaves 10-12 and 16-20. Each condition also
        // protects its arithmetic: First is above 0 in the first case and Last below 65535 in the
        // second, so neither bound wraps.
        if (range.First < First)
            kept.push_back({ range.First, static_cast<uint16_t>(First - 1) });
        if (range.Last > Last)
            kept.push_back({ static_cast<uint16_t>(Last + 1), range.Last });
    }
    return kept;
}

// Ranges with First .. Last, which they do not hold yet, joined to the ranges it meets.
TAddressRanges With(std::vector<TAddressRange> Ranges, uint16_t First, uint16_t Last)
{
    Ranges.push_back({ First, Last });
    std::sort(Ranges.begin(), Ranges.end(), [](const auto& A, const auto& B) { return A.First < B.First; });
    std::vector<TAddressRange> joined;
    // Ranges that touch are joined too, hence the + 1: adding 4-7 to 1-3 and 8-9 gives the single
    // range 1-9. The sum is taken in 32 bits, so a range ending at 65535 yields 65536 and not 0.
    for (const TAddressRange& range : Ranges)
        if (!joined.empty() && int32_t { joined.back().Last } + 1 >= range.First)
            joined.back().Last = std::max(joined.back().Last, range.Last);
        else
            joined.push_back(range);
    return TAddressRanges(std::move(joined));
}

} // namespace

// Expects First to be no greater than Last. The addresses leave both lists before one of them
// takes them back, so a gap turned read-only is no longer a gap, and a mark other than Gap and
// ReadOnly just clears them. The size of the table is not considered here; CheckAccessMap does
// that.
void MarkAddresses(TAccessRules& Rules, uint16_t First, uint16_t Last, TAccessMark Mark)
{
    std::vector<TAddressRange> gaps = Without(Rules.Gaps, First, Last);
    std::vector<TAddressRange> readOnly = Without(Rules.ReadOnly, First, Last);
    // With relies on the removal above: the list it gets no longer holds any of these addresses.
    Rules.Gaps = Mark == TAccessMark::Gap ? With(std::move(gaps), First, Last) : TAddressRanges(std::move(gaps));
    Rules.ReadOnly
        = Mark == TAccessMark::ReadOnly ? With(std::move(readOnly), First, Last) : TAddressRanges(std::move(readOnly));
}
