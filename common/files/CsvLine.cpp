/*
 * Splits and joins lines of cells separated by ";". JoinTableLine quotes just the cells that
 * SplitTableLine would otherwise change, so the two must agree on how quotes are read.
 */
#include "common/files/CsvLine.h"

#include <algorithm>

namespace {

std::string Unquote(std::string_view Field)
{
    std::string value;
    for (size_t i = 1; i < Field.size(); ++i) {
        if (Field[i] == '"') {
            // A quote ends the field unless another follows it: "a""b" in the line gives a"b.
            if (i + 1 >= Field.size() || Field[i + 1] != '"')
                break;
            ++i;
        }
        value += Field[i];
    }
    return value;
}

bool NeedsQuotes(std::string_view Cell)
{
    const auto quotes = std::count(Cell.begin(), Cell.end(), '"');
    // An odd number of quotes would leave the splitter in its quoted state, hiding the separators
    // that follow. A balanced cell such as a"b"c reads back unchanged.
    return Cell.find(';') != std::string_view::npos || Cell.starts_with('"') || quotes % 2 != 0;
}

} // namespace

std::vector<std::string> SplitTableLine(std::string_view Line, size_t MaxFields)
{
    std::vector<std::string> fields;
    const auto addField = [&](std::string_view Field) {
        fields.push_back(Field.starts_with('"') ? Unquote(Field) : std::string(Field));
    };
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i < Line.size() && fields.size() < MaxFields; ++i) {
        if (Line[i] == '"') {
            // A doubled quote switches the state twice and so leaves it as it was.
            quoted = !quoted;
        } else if (Line[i] == ';' && !quoted) {
            addField(Line.substr(start, i - start));
            start = i + 1;
        }
    }
    // The text after the last separator is a field too: "a;" gives "a" and "", and an empty line
    // gives one empty field.
    if (fields.size() < MaxFields)
        addField(Line.substr(start));
    return fields;
}

std::string JoinTableLine(const std::vector<std::string>& Cells)
{
    std::string line;
    for (size_t c = 0; c < Cells.size(); ++c) {
        if (c > 0)
            line += ';';
        std::string cell = Cells[c];
        std::replace_if(
            cell.begin(), cell.end(), [](char ch) { return ch == '\r' || ch == '\n'; }, ' ');
        if (!NeedsQuotes(cell)) {
            line += cell;
            continue;
        }
        line += '"';
        for (const char ch : cell) {
            if (ch == '"')
                line += '"';
            line += ch;
        }
        line += '"';
    }
    return line;
}
