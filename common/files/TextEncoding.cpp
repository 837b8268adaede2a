/*
 * Turns bytes in UTF-8, Windows-1252 or UTF-16 into UTF-8 text. DecodeText lets a byte-order mark
 * decide, and otherwise runs TUtf8Check and follows its verdict; DecodeAs takes the encoding from
 * the caller. The check can be fed a file in pieces, in file order, because Carry keeps the start
 * of a sequence split between two of them. It shares Utf8SequenceLength with DecodeUtf8Mixed, so
 * both agree on what is well-formed. Bad input is replaced or read as Windows-1252 rather than
 * refused.
 */
#include "common/files/TextEncoding.h"

#include <algorithm>
#include <array>

namespace {

constexpr char32_t ReplacementChar = 0xFFFD;

// Windows-1252 from 0x80 to 0x9F; its five unassigned bytes map to the C1 controls of the
// same value, as Windows itself decodes them, so every byte survives.
constexpr std::array<char16_t, 32> Cp1252High = { 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178 };

// The first byte carries the length and the top bits, each later byte six more bits: U+20AC
// becomes E2 82 AC. Surrogates are not checked here, so callers must keep them out.
void AppendUtf8(std::string& Out, char32_t C)
{
    if (C < 0x80) {
        Out += static_cast<char>(C);
    } else if (C < 0x800) {
        Out += static_cast<char>(0xC0 | (C >> 6));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    } else if (C < 0x10000) {
        Out += static_cast<char>(0xE0 | (C >> 12));
        Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    } else {
        Out += static_cast<char>(0xF0 | (C >> 18));
        Out += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
        Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    }
}

void AppendCp1252(std::string& Out, unsigned char Byte)
{
    // Outside 0x80 to 0x9F a Windows-1252 byte equals its code point, so the table covers just
    // those 32 values.
    AppendUtf8(Out, Byte >= 0x80 && Byte < 0xA0 ? Cp1252High[Byte - 0x80] : Byte);
}

constexpr int IncompleteSequence = -1;

// Length of the well-formed UTF-8 sequence at Bytes[I]; 0 when it is malformed, and
// IncompleteSequence when the bytes end inside a sequence that is well-formed so far.
int Utf8SequenceLength(std::string_view Bytes, size_t I)
{
    const auto lead = static_cast<unsigned char>(Bytes[I]);
    if (lead < 0x80)
        return 1;
    int length;
    // C0 and C1 could only begin overlong forms, and F5 upwards would pass U+10FFFF. They return
    // 0, as does a continuation byte in the lead position.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    else
        return 0;
    for (int k = 1; k < length; ++k) {
        // Tested byte by byte, so a sequence already wrong is reported as malformed even when it
        // is also cut: E0 80 at the end gives 0, while E2 82 gives IncompleteSequence.
        if (I + k >= Bytes.size())
            return IncompleteSequence;
        const auto next = static_cast<unsigned char>(Bytes[I + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        // Overlong forms, surrogates and code points beyond U+10FFFF.
        if (k == 1
            && ((lead == 0xE0 && next < 0xA0) || (lead == 0xED && next > 0x9F) || (lead == 0xF0 && next < 0x90)
                || (lead == 0xF4 && next > 0x8F)))
            return 0;
    }
    return length;
}

// UTF-8 where the bytes are well-formed, a Windows-1252 character for every other byte.
std::string DecodeUtf8Mixed(std::string_view Bytes)
{
    std::string text;
    text.reserve(Bytes.size());
    for (size_t i = 0; i < Bytes.size();) {
        const int length = Utf8SequenceLength(Bytes, i);
        if (length > 0) {
            text.append(Bytes.substr(i, static_cast<size_t>(length)));
            i += static_cast<size_t>(length);
        } else {
            // Just one byte is consumed, so a valid sequence starting at the next byte is still
            // found. A cut sequence at the end comes here too: E2 82 becomes the two characters
            // U+00E2 and U+201A.
            AppendCp1252(text, static_cast<unsigned char>(Bytes[i++]));
        }
    }
    return text;
}

std::string DecodeCp1252(std::string_view Bytes)
{
    std::string text;
    text.reserve(Bytes.size() * 2);
    for (const char byte : Bytes)
        AppendCp1252(text, static_cast<unsigned char>(byte));
    return text;
}

std::string DecodeUtf16(std::string_view Bytes, bool BigEndian)
{
    // Reads two bytes, so the caller must make sure that i + 1 is inside Bytes.
    const auto unitAt = [&](size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(Bytes[i]);
        const auto b = static_cast<unsigned char>(Bytes[i + 1]);
        return BigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    std::string text;
    text.reserve(Bytes.size());
    size_t i = 0;
    for (; i + 1 < Bytes.size(); i += 2) {
        const char32_t unit = unitAt(i);
        // The size test ensures that a whole second unit follows before it is read as the low half
        // of a pair.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < Bytes.size()) {
            const char32_t low = unitAt(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each half gives ten bits: D83D DE00 is 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
                // The extra step of 2 skips the low half.
                AppendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // A surrogate without its partner has no valid UTF-8 form. Only this unit is replaced; the
        // one after it is decoded on its own.
        AppendUtf8(text, unit >= 0xD800 && unit <= 0xDFFF ? ReplacementChar : unit);
    }
    if (i < Bytes.size())
        AppendUtf8(text, ReplacementChar); // a file cut inside its last character
    return text;
}

} // namespace

std::optional<TTextEncoding> ByteOrderMark(std::string_view Head, size_t& MarkSize)
{
    // Set on every path, so a caller can skip MarkSize bytes without looking at the result first.
    MarkSize = 0;
    if (Head.starts_with("\xEF\xBB\xBF")) {
        MarkSize = 3;
        return TTextEncoding::Utf8;
    }
    if (Head.starts_with("\xFF\xFE") || Head.starts_with("\xFE\xFF")) {
        MarkSize = 2;
        return Head[0] == '\xFF' ? TTextEncoding::Utf16LE : TTextEncoding::Utf16BE;
    }
    return std::nullopt;
}

void TUtf8Check::Feed(std::string_view Bytes)
{
    // One malformed sequence settles the verdict for good, and later pieces are not looked at.
    if (Malformed)
        return;
    size_t i = 0;
    if (!Carry.empty()) {
        // Complete the sequence the last piece ended inside of; a sequence has at most 4 bytes.
        const size_t taken = std::min(4 - Carry.size(), Bytes.size());
        std::string joined = Carry + std::string(Bytes.substr(0, taken));
        // Still incomplete means fewer than 4 bytes were joined, so the whole piece went into
        // joined and nothing is lost by returning.
        const int length = Utf8SequenceLength(joined, 0);
        if (length == IncompleteSequence) {
            Carry = std::move(joined);
            return;
        }
        if (length == 0) {
            Malformed = true;
            return;
        }
        MultiByte = true;
        // The carried bytes are not part of this piece, so they are taken off: with E2 82 carried
        // and AC next, length is 3 and the scan goes on at 1. The difference is at least 1,
        // because Carry alone was incomplete.
        i = static_cast<size_t>(length) - Carry.size();
        Carry.clear();
    }
    while (i < Bytes.size()) {
        const int length = Utf8SequenceLength(Bytes, i);
        if (length == IncompleteSequence) {
            Carry = Bytes.substr(i);
            return;
        }
        if (length == 0) {
            Malformed = true;
            return;
        }
        MultiByte = MultiByte || length > 1;
        i += static_cast<size_t>(length);
    }
}

// Meant for the end of the input, when a Carry still held is a cut sequence. "caf" followed by a
// lone E9 has no multi-byte character before it and counts as Windows-1252.
TTextEncoding TUtf8Check::Encoding() const
{
    // A multi-byte character before a cut last one shows the file was UTF-8 all along.
    return Malformed || (!Carry.empty() && !MultiByte) ? TTextEncoding::Cp1252 : TTextEncoding::Utf8;
}

std::string DecodeAs(std::string_view Bytes, TTextEncoding Encoding)
{
    switch (Encoding) {
    case TTextEncoding::Utf8:
        return DecodeUtf8Mixed(Bytes);
    case TTextEncoding::Cp1252:
        return DecodeCp1252(Bytes);
    case TTextEncoding::Utf16LE:
        return DecodeUtf16(Bytes, false);
    case TTextEncoding::Utf16BE:
        return DecodeUtf16(Bytes, true);
    }
    return std::string(Bytes);
}

size_t CodeUnitSize(TTextEncoding Encoding)
{
    return Encoding == TTextEncoding::Utf16LE || Encoding == TTextEncoding::Utf16BE ? 2 : 1;
}

std::string DecodeText(std::string_view Bytes)
{
    size_t markSize = 0;
    // A mark is taken at its word and cut off, without checking the bytes after it.
    if (const auto marked = ByteOrderMark(Bytes, markSize))
        return DecodeAs(Bytes.substr(markSize), *marked);
    TUtf8Check check;
    check.Feed(Bytes);
    if (check.WellFormed())
        return std::string(Bytes);
    // The verdict can still be UTF-8 here, when the input was cut inside its last character;
    // DecodeUtf8Mixed then keeps the rest and turns the cut bytes into Windows-1252 characters.
    return DecodeAs(Bytes, check.Encoding());
}
