#pragma once
// The table file of a dispatcher project (".RRLY-D"): one line per row in table order, no
// header, the unit as decimal text (nothing when empty), a comma and the project path.
//
// A path holding a comma, a double quote, a carriage return or a line feed is written
// between double quotes with each quote inside doubled, so it reads back unchanged: on
// reading, a field that begins with a double quote runs to its closing quote, commas and
// line ends inside it included. Lines may end in CR LF, LF or a lone CR; empty lines give
// no row; a unit that is not a decimal integer reads as empty; fields after the second
// are ignored. The text is decoded by the project files' rules (byte-order mark, UTF-8,
// else Windows-1252) and written as UTF-8 with CR LF.
#include "dispatcher/core/UnitTable.h"

#include <string>
#include <string_view>
#include <vector>

/// The rows of a table file's text, in file order (paths not cut yet).
std::vector<TUnitRow> ParseUnitTable(std::string_view Text);

/// The file line of Row, without its line end.
std::string UnitTableLine(const TUnitRow& Row);

/// Reads the table file. Throws EFileError naming the file when it is missing or unreadable.
std::vector<TUnitRow> ReadUnitTableFile(const std::string& FileName);

/// The table file's bytes for Rows, one CR LF line per row.
std::string UnitTableFileBytes(const std::vector<TUnitRow>& Rows);
