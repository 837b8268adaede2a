#pragma once
// One line of a table file: the row's cells separated by ";". A cell that would not read
// back unchanged (one holding ";", beginning with a double quote or holding an odd number
// of them) is written in double quotes with its quotes doubled; every other cell is
// written as it stands, quotes included.
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

/// The fields of Line, at most MaxFields (the rest of the line is dropped). The line is
/// scanned once: a double quote switches a quoted state, and ";" outside it ends a field;
/// a line ending in ";" has an empty last field. A field that begins with a double quote
/// is then unquoted: the text up to the next single quote, doubled quotes made single,
/// anything after the closing quote dropped.
std::vector<std::string> SplitTableLine(std::string_view Line, size_t MaxFields = std::numeric_limits<size_t>::max());

/// The line for Cells. A line break inside a cell is written as a space, because it would
/// split the row in two when read.
std::string JoinTableLine(const std::vector<std::string>& Cells);
