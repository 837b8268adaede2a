#pragma once
// INI text held in memory: "[Section]" lines, each followed by "Key=Value" lines.
//
// The file is read once when the object is made; writes change the copy in memory and
// UpdateFile replaces the file atomically. Every line that is not touched is written back
// as it was, so a read-modify-write keeps other sections, other keys, comments and their
// order. Sections and keys are matched without regard to case; the first of several equal
// ones counts. A key that is written for the first time goes after the last key of its
// section, a new section at the end of the file. Reading follows the text-file rules
// (byte-order mark, UTF-8 or Windows-1252, any line end); writing is UTF-8 with CR LF.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TIniFile {
public:
    /// Reads FileName; a missing file is an empty one. Throws EFileError when it exists
    /// but cannot be read.
    explicit TIniFile(std::string FileName);

    /// The file this object reads and writes.
    const std::string& FileName() const { return Name; }

    /// Whether a "[Section]" line is present.
    bool SectionExists(std::string_view Section) const;
    /// Whether the section holds the key (with any value, empty included).
    bool ValueExists(std::string_view Section, std::string_view Key) const;

    /// The section's keys in file order, as written; none when the section is missing.
    std::vector<std::string> Keys(std::string_view Section) const;
    /// The value with surrounding blanks removed, or Default when the key is missing.
    std::string ReadString(std::string_view Section, std::string_view Key, const std::string& Default) const;
    /// Default when missing, 0 when empty, else TryStrToInt's syntax; throws EConvertError
    /// naming the key and the value otherwise.
    int32_t ReadInteger(std::string_view Section, std::string_view Key, int32_t Default) const;
    /// Default when missing, false when empty, else StrToBoolIni; throws EConvertError
    /// naming the key and the value otherwise.
    bool ReadBool(std::string_view Section, std::string_view Key, bool Default) const;

    /// Sets the key's value, adding the key (and the section) when missing.
    void WriteString(std::string_view Section, std::string_view Key, std::string_view Value);
    /// Removes the key's line; nothing when it is missing.
    void DeleteKey(std::string_view Section, std::string_view Key);
    /// Writes the decimal text of Value.
    void WriteInteger(std::string_view Section, std::string_view Key, int32_t Value);
    /// Writes "TRUE" or "FALSE".
    void WriteBool(std::string_view Section, std::string_view Key, bool Value);

    /// The content as UpdateFile writes it, lines ending CR LF.
    std::string Text() const;
    /// Writes the content to the file atomically. Throws EFileError naming the file.
    void UpdateFile() const;

private:
    struct TLine {
        std::string Text; ///< the line as read or last written
        std::string Key; ///< empty for lines that hold no key
        size_t ValueStart = 0; ///< where the value starts in Text
    };
    struct TSection {
        std::string Name; ///< empty for the lines before the first section
        std::vector<TLine> Lines; ///< the header line first, when there is one
    };

    /// Index into Sections; 0 (the lines before the first header) when missing.
    size_t SectionIndex(std::string_view Section) const;
    const TLine* FindKey(std::string_view Section, std::string_view Key) const;
    std::string ReadValue(std::string_view Section, std::string_view Key) const;

    std::string Name;
    std::vector<TSection> Sections; ///< Sections[0] holds the lines before the first header
};
