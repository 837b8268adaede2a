#include "dispatcher/core/UnitTableFile.h"

#include "common/files/TextEncoding.h"
#include "common/files/TextFile.h"

namespace {

constexpr char Separator = ',';
constexpr char Quote = '"';

bool IsLineEnd(char C)
{
    return C == '\r' || C == '\n';
}

// Reads one field starting at At and leaves At on the character that ended it (a comma,
// a line end, or the end of the text).
std::string ReadField(std::string_view Text, size_t& At)
{
    std::string field;
    if (At < Text.size() && Text[At] == Quote) {
        ++At;
        // Without a closing quote the field runs to the end of the text, line ends included.
        while (At < Text.size()) {
            if (Text[At] != Quote) {
                field += Text[At++];
            } else if (At + 1 < Text.size() && Text[At + 1] == Quote) {
                // A doubled quote inside quotes stands for one: "a""b" yields a"b.
                field += Quote;
                At += 2;
            } else {
                ++At;
                break;
            }
        }
        // Whatever stands between the closing quote and the end of the field is dropped.
        while (At < Text.size() && Text[At] != Separator && !IsLineEnd(Text[At]))
            ++At;
        return field;
    }
    while (At < Text.size() && Text[At] != Separator && !IsLineEnd(Text[At]))
        field += Text[At++];
    return field;
}

// Steps over one line end: CR LF, LF or a lone CR.
void SkipLineEnd(std::string_view Text, size_t& At)
{
    if (At < Text.size() && Text[At] == '\r')
        ++At;
    if (At < Text.size() && Text[At] == '\n')
        ++At;
}

std::string QuotedWhenNeeded(const std::string& Text)
{
    if (Text.find_first_of(",\"\r\n") == std::string::npos)
        return Text;
    std::string quoted(1, Quote);
    for (char c : Text) {
        if (c == Quote)
            quoted += Quote;
        quoted += c;
    }
    quoted += Quote;
    return quoted;
}

} // namespace

std::vector<TUnitRow> ParseUnitTable(std::string_view Text)
{
    std::vector<TUnitRow> rows;
    size_t at = 0;
    while (at < Text.size()) {
        // Blank lines are skipped here, before a field is read, whereas a line holding just a
        // comma still gives a row without unit or path.
        if (IsLineEnd(Text[at])) {
            SkipLineEnd(Text, at);
            continue;
        }
        std::vector<std::string> fields { ReadField(Text, at) };
        while (at < Text.size() && Text[at] == Separator) {
            ++at;
            fields.push_back(ReadField(Text, at));
        }
        SkipLineEnd(Text, at);
        TUnitRow row;
        row.Unit = ParseUnit(fields[0]);
        // A line such as "5" has no second field, so its path stays empty.
        if (fields.size() > 1)
            row.ConfigFile = std::move(fields[1]);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string UnitTableLine(const TUnitRow& Row)
{
    return UnitText(Row.Unit) + Separator + QuotedWhenNeeded(Row.ConfigFile);
}

std::vector<TUnitRow> ReadUnitTableFile(const std::string& FileName)
{
    return ParseUnitTable(DecodeText(ReadFileBytes(FileName)));
}

std::string UnitTableFileBytes(const std::vector<TUnitRow>& Rows)
{
    std::vector<std::string> lines;
    lines.reserve(Rows.size());
    for (const TUnitRow& row : Rows)
        lines.push_back(UnitTableLine(row));
    return TextLinesBytes(lines);
}
