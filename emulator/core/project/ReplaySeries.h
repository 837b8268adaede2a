#pragma once
// The values registers and bits had over time, as a device was seen doing: what replay
// generators play back. Kept beside the project in its ".RSIM-V" file, one sample a line:
//   Table;Address;Milliseconds;Value
//   holding;4;0;1234
// Table is a table's name ("holding", "input", "coils", "discrete"), Address counts from 0,
// Milliseconds from the series' first sample, Value the register (0..65535) or bit (0, 1).
#include "emulator/core/memory/MemoryTable.h"

#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct TReplaySample {
    int64_t Milliseconds = 0; ///< since the first sample of its series, ascending
    uint16_t Value = 0;
    bool operator==(const TReplaySample&) const = default;
};

/// One register or bit of one table.
struct TReplayPoint {
    TMemoryTable Table = TMemoryTable::HoldingRegisters;
    int32_t Address = 0;
    auto operator<=>(const TReplayPoint&) const = default;
};

using TReplaySeries = std::map<TReplayPoint, std::vector<TReplaySample>>;

/// The file's text: the header line, then every point's samples in order, lines ending CR LF.
std::string ReplaySeriesText(const TReplaySeries& Series);

/// The series of a file's lines (the header first). Throws EConvertError naming the line
/// for a bad table, address, time or value, or times that go backwards within a point.
TReplaySeries ParseReplaySeries(const std::vector<std::string>& Lines);
