/*
 * Computes column widths and row states as plain data; the window scales the widths to its dpi and
 * applies both to the tables.
 */
#include "emulator/gui/GridLayout.h"

#include "emulator/core/memory/RegisterViews.h"

std::vector<int> RegisterColumnWidths(int FontPoints)
{
    std::vector<int> widths(RegisterColCount, 0);
    const int s = FontPoints;
    widths[NoCol] = 64;
    widths[ValueCol] = 0;
    widths[WordCol] = 6 * s + 4;
    widths[DWordCol] = 11 * s + 4;
    widths[FloatCol] = 11 * s + 4;
    widths[HexCol] = 5 * s + 4;
    widths[BinaryCol] = 17 * s + 4;
    widths[InfoCol] = 400;
    return widths;
}

std::vector<int> BitColumnWidths()
{
    return { 64, 64, 400 };
}

std::vector<TRowState> FilterRowStates(const std::vector<bool>& Used, bool FilterOn)
{
    std::vector<TRowState> states;
    states.reserve(Used.size());
    // Starting as if a shown row came before gives a run of unused rows at the very top its line
    // too: unused, unused, used, unused becomes Line, Hidden, Normal, Line.
    bool previousShown = true;
    for (const bool used : Used) {
        if (!FilterOn || used) {
            states.push_back(TRowState::Normal);
            previousShown = true;
        } else if (previousShown) {
            states.push_back(TRowState::Line);
            previousShown = false;
        } else {
            states.push_back(TRowState::Hidden);
        }
    }
    return states;
}
