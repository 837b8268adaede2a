/*
 * Writes recorded samples as semicolon-separated lines and parses them back into a map from point
 * to samples. The map groups the text by table, then address, while parsing accepts the points'
 * lines in any mixture. Each line is checked in full before its sample is added, and the first bad
 * one ends the parse with an exception.
 */
#include "emulator/core/project/ReplaySeries.h"

#include "common/base/Conversions.h"
#include "common/base/Errors.h"
#include "common/base/Translation.h"
#include "common/files/CsvLine.h"

#include <charconv>

namespace {

constexpr const char* Header = "Table;Address;Milliseconds;Value";

[[noreturn]] void BadLine(size_t LineNo, const std::string& Line)
{
    throw EConvertError(Format(
        Tr("Line %zu of the replay series is not \"table;address;milliseconds;value\": %s"), LineNo, Line.c_str()));
}

// from_chars stops at the first character that does not fit, so ptr must reach the end: "12x" and
// an empty cell fail. Value may have been changed even when the result is false.
bool ParseNumber(const std::string& Text, int64_t Min, int64_t Max, int64_t& Value)
{
    const char* end = Text.data() + Text.size();
    const auto [ptr, error] = std::from_chars(Text.data(), end, Value);
    return error == std::errc {} && ptr == end && Value >= Min && Value <= Max;
}

} // namespace

std::string ReplaySeriesText(const TReplaySeries& Series)
{
    std::string text = std::string(Header) + "\r\n";
    for (const auto& [point, samples] : Series)
        for (const TReplaySample& sample : samples)
            text += JoinTableLine({ MemoryTableName(point.Table), std::to_string(point.Address),
                        std::to_string(sample.Milliseconds), std::to_string(sample.Value) })
                + "\r\n";
    return text;
}

TReplaySeries ParseReplaySeries(const std::vector<std::string>& Lines)
{
    TReplaySeries series;
    // Index 0 is the header, skipped without being checked. Messages count lines from 1, hence i +
    // 1.
    for (size_t i = 1; i < Lines.size(); ++i) {
        if (Lines[i].empty())
            continue;
        const std::vector<std::string> cells = SplitTableLine(Lines[i]);
        // With any other number of cells table stays empty, and the condition below stops at
        // !table before it touches cells or *table.
        const auto table = cells.size() == 4 ? MemoryTableNamed(cells[0]) : std::nullopt;
        int64_t address = 0, milliseconds = 0, value = 0;
        if (!table || !ParseNumber(cells[1], 0, 65535, address) || !ParseNumber(cells[2], 0, INT64_MAX, milliseconds)
            || !ParseNumber(cells[3], 0, HoldsRegisters(*table) ? 65535 : 1, value))
            BadLine(i + 1, Lines[i]);
        std::vector<TReplaySample>& samples = series[{ *table, static_cast<int32_t>(address) }];
        // Compares with the last sample of the same point only. Equal times pass: after 500,
        // another 500 is accepted and 499 is rejected.
        if (!samples.empty() && samples.back().Milliseconds > milliseconds)
            BadLine(i + 1, Lines[i]);
        samples.push_back({ milliseconds, static_cast<uint16_t>(value) });
    }
    return series;
}
