#include "common/files/TextLines.h"

std::vector<std::string> SplitLines(std::string_view Text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] != '\r' && Text[i] != '\n')
            continue;
        lines.emplace_back(Text.substr(start, i - start));
        if (Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < Text.size())
        lines.emplace_back(Text.substr(start));
    return lines;
}

TLineCutter::TLineCutter(TTextEncoding Encoding)
    : Encoding(Encoding)
    , Unit(CodeUnitSize(Encoding))
{
}

void TLineCutter::Feed(std::string_view Bytes)
{
    // Drop the lines taken before appending, so the buffer holds one piece and one line.
    Buffer.erase(0, Start);
    Scanned -= Start;
    Start = 0;
    Buffer.append(Bytes);
}

bool TLineCutter::IsUnit(size_t At, char Ascii) const
{
    switch (Encoding) {
    case TTextEncoding::Utf16LE:
        return Buffer[At] == Ascii && Buffer[At + 1] == '\0';
    case TTextEncoding::Utf16BE:
        return Buffer[At] == '\0' && Buffer[At + 1] == Ascii;
    default:
        return Buffer[At] == Ascii;
    }
}

bool TLineCutter::Next(std::string& Line)
{
    if (SkipLf && Buffer.size() - Start >= Unit) {
        SkipLf = false;
        if (IsUnit(Start, '\n')) {
            Start += Unit;
            Scanned = Start;
        }
    }
    // Scanned stays a whole number of units from Start, so every unit looked at starts on
    // its boundary.
    for (size_t at = Scanned; at + Unit <= Buffer.size(); at += Unit) {
        const bool cr = IsUnit(at, '\r');
        if (!cr && !IsUnit(at, '\n'))
            continue;
        Line = DecodeAs(std::string_view(Buffer).substr(Start, at - Start), Encoding);
        Start = at + Unit;
        if (cr && Start + Unit <= Buffer.size()) {
            if (IsUnit(Start, '\n'))
                Start += Unit;
        } else if (cr) {
            SkipLf = true; // the LF, if any, comes with the next piece
        }
        Scanned = Start;
        return true;
    }
    Scanned = Buffer.size() - (Buffer.size() - Start) % Unit;
    if (!Ended || Start == Buffer.size())
        return false;
    Line = DecodeAs(std::string_view(Buffer).substr(Start), Encoding);
    Start = Scanned = Buffer.size();
    return true;
}
