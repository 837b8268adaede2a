#pragma once
// Table cells as the clipboard carries them between spreadsheets: one line per row, the
// cells of a row separated by tabs.
#include <string>
#include <vector>

/// Rows of cells as tab-separated text, each row ended by a line break.
std::string CellsToText(const std::vector<std::vector<std::string>>& Rows);
/// Tab-separated text as rows of cells; "\r\n" ends a line as "\n" does, and a last line
/// break ends the last row without starting another.
std::vector<std::vector<std::string>> TextToCells(const std::string& Text);
