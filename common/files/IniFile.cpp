/*
 * Parses INI text into sections of raw lines and answers each lookup by scanning them, so there is
 * no separate index to keep in step with edits. A key line holds its whole text and the offset
 * where its value starts; reads cut and trim the value on demand, while writes rebuild the one
 * line they touch. Lookups start at SectionIndex, whose 0 means "missing", so keys above the first
 * header are never found. Edits stay in memory until UpdateFile joins the lines and replaces the
 * file.
 */
#include "common/files/IniFile.h"

#include "common/base/Conversions.h"
#include "common/base/Errors.h"
#include "common/base/Translation.h"
#include "common/files/TextFile.h"

#include <cerrno>
#include <sys/stat.h>

namespace {

std::string_view Trim(std::string_view S)
{
    const size_t first = S.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    // S holds a non-blank here, so find_last_not_of cannot fail. "  a b " gives first 2, last 4
    // and length 3. The result is a view into S and lives no longer than its text.
    return S.substr(first, S.find_last_not_of(" \t") - first + 1);
}

bool IsComment(std::string_view Trimmed)
{
    return Trimmed.starts_with(';') || Trimmed.starts_with('#');
}

// Message is a translated format for the value, the key, the section and the file.
[[noreturn]] void ThrowBadValue(const char* Message, std::string_view Value, std::string_view Key,
    std::string_view Section, const std::string& FileName)
{
    throw EConvertError(Format(Message, VisibleText(Value).c_str(), VisibleText(Key).c_str(),
        VisibleText(Section).c_str(), VisibleText(FileName).c_str()));
}

} // namespace

TIniFile::TIniFile(std::string FileName)
    : Name(std::move(FileName))
{
    // Slot 0 must exist before the loop, which appends to Sections.back().
    Sections.emplace_back();
    struct stat status { };
    // Only ENOENT counts as an empty file; after any other stat failure the read is still tried.
    if (stat(Name.c_str(), &status) != 0 && errno == ENOENT)
        return;
    for (std::string& text : ReadTextLines(Name)) {
        const std::string_view trimmed = Trim(text);
        const size_t close = trimmed.find(']');
        if (trimmed.starts_with('[') && close != std::string_view::npos) {
            // The name is copied before text is moved, because trimmed is a view into text. "[
            // Main ] x" gives the name "Main", and the rest survives in the stored line. A "["
            // without "]" is treated below like an ordinary line.
            Sections.push_back({ std::string(Trim(trimmed.substr(1, close - 1))), {} });
            Sections.back().Lines.push_back({ std::move(text), {}, 0 });
            continue;
        }
        const size_t equals = text.find('=');
        TLine line { {}, {}, 0 };
        if (!IsComment(trimmed) && equals != std::string::npos) {
            // The first "=" splits the line, so a value may hold more of them. "Port = 5" gives
            // Key "Port" and ValueStart 6; "=5" gives an empty Key and counts as a line without
            // one.
            line.Key = Trim(std::string_view(text).substr(0, equals));
            line.ValueStart = equals + 1;
        }
        line.Text = std::move(text);
        Sections.back().Lines.push_back(std::move(line));
    }
}

size_t TIniFile::SectionIndex(std::string_view Section) const
{
    for (size_t s = 1; s < Sections.size(); ++s)
        if (SameText(Sections[s].Name, Section))
            return s;
    return 0;
}

const TIniFile::TLine* TIniFile::FindKey(std::string_view Section, std::string_view Key) const
{
    const size_t section = SectionIndex(Section);
    if (section == 0)
        return nullptr;
    // The test for an empty Key keeps an empty argument from matching comments, blank lines or the
    // header.
    for (const TLine& line : Sections[section].Lines)
        if (!line.Key.empty() && SameText(line.Key, Key))
            return &line;
    return nullptr;
}

bool TIniFile::SectionExists(std::string_view Section) const
{
    return SectionIndex(Section) != 0;
}

bool TIniFile::ValueExists(std::string_view Section, std::string_view Key) const
{
    return FindKey(Section, Key) != nullptr;
}

std::vector<std::string> TIniFile::Keys(std::string_view Section) const
{
    std::vector<std::string> keys;
    const size_t section = SectionIndex(Section);
    if (section != 0)
        for (const TLine& line : Sections[section].Lines)
            if (!line.Key.empty())
                keys.push_back(line.Key);
    return keys;
}

std::string TIniFile::ReadValue(std::string_view Section, std::string_view Key) const
{
    // The key must exist: callers check ValueExists first, since the pointer is used untested.
    const TLine* line = FindKey(Section, Key);
    return std::string(Trim(std::string_view(line->Text).substr(line->ValueStart)));
}

std::string TIniFile::ReadString(std::string_view Section, std::string_view Key, const std::string& Default) const
{
    return ValueExists(Section, Key) ? ReadValue(Section, Key) : Default;
}

int32_t TIniFile::ReadInteger(std::string_view Section, std::string_view Key, int32_t Default) const
{
    if (!ValueExists(Section, Key))
        return Default;
    const std::string value = ReadValue(Section, Key);
    if (value.empty())
        return 0;
    if (const auto number = TryStrToInt(value))
        return *number;
    // ThrowBadValue is [[noreturn]], which lets this function end without a return.
    ThrowBadValue(
        Tr("\"%s\" is not a valid integer value for key %s in section [%s] of \"%s\""), value, Key, Section, Name);
}

bool TIniFile::ReadBool(std::string_view Section, std::string_view Key, bool Default) const
{
    if (!ValueExists(Section, Key))
        return Default;
    const std::string value = ReadValue(Section, Key);
    if (value.empty())
        return false;
    try {
        return StrToBoolIni(value);
    } catch (const EConvertError&) {
        // Replaces the conversion's own error by one that also names the key, section and file.
        ThrowBadValue(
            Tr("\"%s\" is not a valid boolean value for key %s in section [%s] of \"%s\""), value, Key, Section, Name);
    }
}

void TIniFile::WriteString(std::string_view Section, std::string_view Key, std::string_view Value)
{
    size_t index = SectionIndex(Section);
    if (index == 0) {
        const std::vector<TLine>& last = Sections.back().Lines;
        // Sets the new section off by one blank line, unless the text is empty or already ends in
        // one. The reference last must not be used after the push_back below, which may move the
        // sections.
        if (!last.empty() && !Trim(last.back().Text).empty())
            Sections.back().Lines.push_back({});
        Sections.push_back({ std::string(Section), { { "[" + std::string(Section) + "]", {}, 0 } } });
        index = Sections.size() - 1;
    }
    std::vector<TLine>& lines = Sections[index].Lines;
    // A new key goes after the section's last key, so blank lines and comments that close
    // the section stay last.
    auto insertAt = lines.begin() + 1;
    for (auto it = insertAt; it != lines.end(); ++it) {
        if (it->Key.empty())
            continue;
        if (SameText(it->Key, Key)) {
            // The key keeps its spelling in the file, but blanks around "=" go: writing 7 to "Port
            // = 5" gives "Port=7" with ValueStart 5. Later duplicates stay as they are.
            it->Text = it->Key + "=" + std::string(Value);
            it->ValueStart = it->Key.size() + 1;
            return;
        }
        insertAt = it + 1;
    }
    lines.insert(insertAt, { std::string(Key) + "=" + std::string(Value), std::string(Key), Key.size() + 1 });
}

void TIniFile::DeleteKey(std::string_view Section, std::string_view Key)
{
    const size_t section = SectionIndex(Section);
    // Removes every line with this key, not just the first; otherwise a later duplicate would come
    // into force.
    if (section != 0)
        std::erase_if(
            Sections[section].Lines, [Key](const TLine& Line) { return !Line.Key.empty() && SameText(Line.Key, Key); });
}

void TIniFile::WriteInteger(std::string_view Section, std::string_view Key, int32_t Value)
{
    WriteString(Section, Key, std::to_string(Value));
}

void TIniFile::WriteBool(std::string_view Section, std::string_view Key, bool Value)
{
    WriteString(Section, Key, BoolToIniStr(Value));
}

std::string TIniFile::Text() const
{
    std::string text;
    for (const TSection& section : Sections)
        for (const TLine& line : section.Lines) {
            // Headers are stored as lines too, so joining the texts restores the whole file. The
            // last line also gets a line end.
            text += line.Text;
            text += "\r\n";
        }
    return text;
}

void TIniFile::UpdateFile() const
{
    // The file is not read again here, so whatever another program wrote to it since the
    // constructor ran is replaced.
    WriteFileAtomic(Name, Text());
}
