#pragma once
// Sizes and row states of the memory tables, apart from any widget.
#include <cstdint>
#include <vector>

/// Row height of both tables in pixels at 96 dpi.
constexpr int GridRowHeight = 18;

/// Widths in pixels at 96 dpi of the register table's columns for a table font of
/// FontPoints points: "No" 64, "Word" 6s+4, "DWord" and "Float" 11s+4, "Hex" 5s+4,
/// "Binary" 17s+4, "Info" 400 ("Value" is hidden and gets 0).
std::vector<int> RegisterColumnWidths(int FontPoints);
/// Widths in pixels at 96 dpi of the bit table's columns: 64, 64, 400.
std::vector<int> BitColumnWidths();

/// How a row shows while a table is filtered by its used rows.
enum class TRowState {
    Normal, ///< at the normal height
    Line, ///< as a 1-pixel line
    Hidden, ///< not at all
};

/// The rows' states for "Filter by used": with the filter on, a used row shows, and each
/// run of unused rows shows as one line where it starts; with it off every row shows.
std::vector<TRowState> FilterRowStates(const std::vector<bool>& Used, bool FilterOn);
