/*
 * Turns register bits into the text a computed view shows, and typed text back into bits. A
 * display takes ViewBits and then ValueViewText; a commit takes ReadValueView and then
 * SetViewBits, so bad text throws EConvertError before anything is stored. Between the two steps a
 * value travels as a uint64_t whose low 16, 32 or 64 bits count, depending on ViewRegisters. The
 * code holds no state of its own.
 */
#include "emulator/core/memory/ValueViews.h"

#include "common/base/Conversions.h"
#include "common/base/Errors.h"
#include "common/base/Translation.h"
#include "emulator/core/memory/SlaveMemory.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <strings.h>

namespace {

// ValueViewNamed searches this list alone, so a view left out of it could not be found by its
// name.
constexpr TValueView AllViews[] = { TValueView::Int32, TValueView::UInt32, TValueView::Int64, TValueView::UInt64,
    TValueView::Double, TValueView::Text, TValueView::SwappedText };

template <typename T> std::string Decimal(T Value)
{
    // The longest 64-bit texts, such as -9223372036854775808, have 20 characters, so to_chars
    // cannot run out of room. It writes no terminator; the returned pointer marks the end.
    char text[24];
    return { text, std::to_chars(text, text + sizeof text, Value).ptr };
}

// The lowest and the highest value a view takes, as its texts.
struct TRange {
    // Bounds are kept as texts so that one message format serves the integers and the double
    // alike.
    const char* Min;
    const char* Max;
};

// Also used for text that is no number at all, such as "12a" or "".
[[noreturn]] void ThrowOutOfRange(std::string_view Text, TRange Range)
{
    throw EConvertError(
        Format(Tr("'%s' is not a value from %s to %s"), VisibleText(Text).c_str(), Range.Min, Range.Max));
}

// The whole text as a T within T's range.
template <typename T> T ReadWhole(std::string_view Text, TRange Range)
{
    T value {};
    // from_chars skips no blanks and takes no leading plus, so " 5" and "+5" are refused. It stops
    // at the first character that does not fit, hence the check that it reached the end.
    const auto [ptr, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
    if (ec != std::errc() || ptr != Text.data() + Text.size() || Text.empty())
        ThrowOutOfRange(Text, Range);
    return value;
}

double ReadDouble(std::string_view Text)
{
    constexpr TRange Range { "-1.7976931348623157E+308", "1.7976931348623157E+308" };
    // This must come before the parse: from_chars would read "inf" and "nan" as doubles, and their
    // letters are not among the accepted keys.
    if (!std::all_of(Text.begin(), Text.end(), [](char c) { return ValueViewKeyAccepted(TValueView::Double, c); }))
        ThrowOutOfRange(Text, Range);
    const double value = ReadWhole<double>(Text, Range);
    if (!std::isfinite(value))
        ThrowOutOfRange(Text, Range);
    return value;
}

// NAN and INF are for display; ReadDouble refuses them as input.
std::string DoubleText(double Value)
{
    if (std::isnan(Value))
        return "NAN";
    if (std::isinf(Value))
        return Value < 0 ? "-INF" : "INF";
    // The shortest text that reads back to the same double.
    char text[32];
    std::string result(text, std::to_chars(text, text + sizeof text, Value).ptr);
    std::replace(result.begin(), result.end(), 'e', 'E');
    return result;
}

// The register's bytes in the order they are read: high first unless swapped.
std::string CharactersText(uint8_t First, uint8_t Second)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    const uint8_t bytes[] = { First, Second };
    // A zero first byte is kept when the second is not zero: 0x00 0x41 shows as "\x00A", while
    // 0x41 0x00 shows as "A".
    const int shown = Second != 0 ? 2 : First != 0 ? 1 : 0;
    std::string text;
    for (int i = 0; i < shown; ++i) {
        const uint8_t byte = bytes[i];
        if (byte == '\\')
            text += "\\\\";
        else if (byte >= 0x20 && byte <= 0x7E)
            text += static_cast<char>(byte);
        else
            text += std::string("\\x") + digits[byte >> 4] + digits[byte & 0xF];
    }
    return text;
}

// The bytes a text names as CharactersText writes them; none for a bad escape or a
// character outside ASCII.
std::optional<std::string> ReadCharacters(std::string_view Text)
{
    std::string bytes;
    for (size_t i = 0; i < Text.size(); ++i) {
        const char c = Text[i];
        // Both limits are needed: where char is signed a byte above 0x7F is negative and fails the
        // first, where it is unsigned it fails the second.
        if (c < 0x20 || c > 0x7E)
            return std::nullopt;
        if (c != '\\') {
            bytes += c;
        } else if (i + 1 < Text.size() && Text[i + 1] == '\\') {
            bytes += '\\';
            ++i;
        } else if (i + 3 < Text.size() && (Text[i + 1] == 'x' || Text[i + 1] == 'X')) {
            uint8_t byte = 0;
            // Exactly two hex digits are read, so "\x0AB" is the byte 0x0A followed by "B". The
            // end check refuses a half-valid pair such as "\x4G".
            const auto [ptr, ec] = std::from_chars(Text.data() + i + 2, Text.data() + i + 4, byte, 16);
            if (ec != std::errc() || ptr != Text.data() + i + 4)
                return std::nullopt;
            bytes += static_cast<char>(byte);
            // Three characters are skipped here and the loop steps over the fourth.
            i += 3;
        } else {
            return std::nullopt;
        }
    }
    return bytes;
}

} // namespace

const char* ValueViewName(TValueView View)
{
    switch (View) {
    case TValueView::Int32:
        return "Int32";
    case TValueView::UInt32:
        return "UInt32";
    case TValueView::Int64:
        return "Int64";
    case TValueView::UInt64:
        return "UInt64";
    case TValueView::Double:
        return "Double";
    case TValueView::Text:
        return "Text";
    case TValueView::SwappedText:
        break;
    }
    return "TextSwapped";
}

std::optional<TValueView> ValueViewNamed(std::string_view Text)
{
    // strcasecmp needs a terminated string, which a string_view does not promise.
    const std::string text(Text);
    for (const TValueView view : AllViews)
        if (strcasecmp(text.c_str(), ValueViewName(view)) == 0)
            return view;
    return std::nullopt;
}

std::string ValueViewCaption(TValueView View)
{
    switch (View) {
    case TValueView::Text:
        return Tr("Text");
    case TValueView::SwappedText:
        return Tr("Text swapped");
    default:
        return ValueViewName(View);
    }
}

int ViewRegisters(TValueView View)
{
    switch (View) {
    case TValueView::Int32:
    case TValueView::UInt32:
        return 2;
    case TValueView::Int64:
    case TValueView::UInt64:
    case TValueView::Double:
        return 4;
    case TValueView::Text:
    case TValueView::SwappedText:
        break;
    }
    return 1;
}

std::string ValueViewText(TValueView View, uint64_t Bits)
{
    const auto high = static_cast<uint8_t>(Bits >> 8);
    const auto low = static_cast<uint8_t>(Bits);
    switch (View) {
    case TValueView::Int32:
        // The inner cast drops the upper half and the outer one reads the rest as signed:
        // 0xFFFFFFFF shows as -1.
        return Decimal(static_cast<int32_t>(static_cast<uint32_t>(Bits)));
    case TValueView::UInt32:
        return Decimal(static_cast<uint32_t>(Bits));
    case TValueView::Int64:
        return Decimal(static_cast<int64_t>(Bits));
    case TValueView::UInt64:
        return Decimal(Bits);
    case TValueView::Double:
        return DoubleText(std::bit_cast<double>(Bits));
    case TValueView::Text:
        return CharactersText(high, low);
    case TValueView::SwappedText:
        break;
    }
    // For 0x4142 Text shows "AB" and the swapped view "BA".
    return CharactersText(low, high);
}

uint64_t ReadValueView(TValueView View, std::string_view Text)
{
    switch (View) {
    case TValueView::Int32:
        // Going through uint32_t keeps the upper 32 bits zero: -1 becomes 0xFFFFFFFF. A direct
        // conversion to uint64_t would extend the sign over all 64 bits.
        return static_cast<uint32_t>(ReadWhole<int32_t>(Text, TRange { "-2147483648", "2147483647" }));
    case TValueView::UInt32:
        return ReadWhole<uint32_t>(Text, TRange { "0", "4294967295" });
    case TValueView::Int64:
        return static_cast<uint64_t>(
            ReadWhole<int64_t>(Text, TRange { "-9223372036854775808", "9223372036854775807" }));
    case TValueView::UInt64:
        return ReadWhole<uint64_t>(Text, TRange { "0", "18446744073709551615" });
    case TValueView::Double:
        return std::bit_cast<uint64_t>(ReadDouble(Text));
    case TValueView::Text:
    case TValueView::SwappedText:
        break;
    }
    // The limit counts decoded bytes, not typed characters, so "\x0D\x0A" passes with its eight
    // characters.
    const auto bytes = ReadCharacters(Text);
    if (!bytes || bytes->size() > 2)
        throw EConvertError(Format(Tr("'%s' is not two ASCII characters"), VisibleText(Text).c_str()));
    // Missing characters become zero bytes, which undoes the trimming in CharactersText; an empty
    // text stores 0.
    const auto first = static_cast<uint8_t>(bytes->size() > 0 ? (*bytes)[0] : 0);
    const auto second = static_cast<uint8_t>(bytes->size() > 1 ? (*bytes)[1] : 0);
    return View == TValueView::Text ? uint64_t { first } << 8 | second : uint64_t { second } << 8 | first;
}

// Judges one character without its position, so "1-2" can be typed for Int32; ReadValueView then
// refuses the whole text.
bool ValueViewKeyAccepted(TValueView View, char32_t Key)
{
    const bool digit = Key >= '0' && Key <= '9';
    switch (View) {
    case TValueView::Int32:
    case TValueView::Int64:
        return digit || Key == '-';
    case TValueView::UInt32:
    case TValueView::UInt64:
        return digit;
    case TValueView::Double:
        return digit || Key == '-' || Key == '+' || Key == '.' || Key == 'E' || Key == 'e';
    case TValueView::Text:
    case TValueView::SwappedText:
        break;
    }
    return Key >= 0x20 && Key <= 0x7E;
}

// A value too large is refused, not wrapped: "65536" throws and does not become 0.
uint16_t ReadUInt16(std::string_view Text)
{
    return ReadWhole<uint16_t>(Text, TRange { "0", "65535" });
}

uint64_t ViewBits(const TSlaveMemory& Memory, int32_t RegNo, TValueView View)
{
    const int registers = ViewRegisters(View);
    // The one-register views take the plain read because GetRegisterBits applies the byte order,
    // which must not affect them.
    return registers == 1 ? Memory.GetRegisterValue(RegNo) : Memory.GetRegisterBits(RegNo, registers);
}

void SetViewBits(TSlaveMemory& Memory, int32_t RegNo, TValueView View, uint64_t Bits)
{
    const int registers = ViewRegisters(View);
    // The cast loses nothing for bits that ReadValueView made from a text view, as two bytes fill
    // 16 bits.
    if (registers == 1)
        Memory.SetRegisterValue(RegNo, static_cast<uint16_t>(Bits));
    else
        Memory.SetRegisterBits(RegNo, registers, Bits);
}
