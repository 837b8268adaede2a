#include "emulator/gui/GridClipboard.h"

std::string CellsToText(const std::vector<std::vector<std::string>>& Rows)
{
    std::string text;
    for (const auto& row : Rows) {
        for (size_t i = 0; i < row.size(); ++i) {
            if (i > 0)
                text += '\t';
            text += row[i];
        }
        text += '\n';
    }
    return text;
}

std::vector<std::vector<std::string>> TextToCells(const std::string& Text)
{
    std::vector<std::vector<std::string>> rows;
    size_t start = 0;
    while (start < Text.size()) {
        size_t end = Text.find('\n', start);
        if (end == std::string::npos)
            end = Text.size();
        std::string line = Text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        auto& cells = rows.emplace_back();
        size_t from = 0;
        for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', from)) {
            cells.push_back(line.substr(from, tab - from));
            from = tab + 1;
        }
        cells.push_back(line.substr(from));
        start = end + 1;
    }
    return rows;
}
