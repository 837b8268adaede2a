/*
 * Renders numbers as the texts of the table columns and recovers the number behind a text.
 * Recovery depends on rendering: a parsed number is accepted only if its view equals the given
 * text, so replacing a text by its number never changes what the cell shows. A change to a view's
 * format therefore also changes which texts are recognised.
 */
#include "emulator/core/memory/RegisterViews.h"

#include "common/base/Conversions.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>

namespace {

template <typename T> std::string Decimal(T Value)
{
    // The longest 32-bit decimal, "-2147483648", takes 11 characters. to_chars writes no
    // terminator, so the returned end pointer sets the length.
    char text[24];
    return { text, std::to_chars(text, text + sizeof text, Value).ptr };
}

// The whole text as one number, or nothing; from_chars never looks at the locale.
template <typename T, typename... TBase> std::optional<T> ParseWhole(std::string_view Text, TBase... Base)
{
    T value {};
    const auto [ptr, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), value, Base...);
    // Both checks are needed: "12x" parses without error but stops early, and an out-of-range
    // number sets ec.
    if (ec != std::errc() || ptr != Text.data() + Text.size())
        return std::nullopt;
    return value;
}

std::string HexText(uint16_t Value)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text(4, '0');
    // Digits are filled from the right, lowest four bits first: 0x1A2F places F, 2, A, then 1.
    for (int i = 3; i >= 0; --i, Value >>= 4)
        text[static_cast<size_t>(i)] = digits[Value & 0xF];
    return text;
}

} // namespace

std::string FloatViewText(uint32_t Bits)
{
    const float value = std::bit_cast<float>(Bits);
    // The text drops the NaN's payload bits, so parsing "NAN" cannot restore the original pattern.
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    // The printf %.8G form: exponent notation below 1E-4 or from 8 integer digits on.
    char text[32];
    std::string result(text, std::to_chars(text, text + sizeof text, value, std::chars_format::general, 8).ptr);
    std::replace(result.begin(), result.end(), 'e', 'E');
    return result;
}

std::string RegisterViewText(TRegisterColumn Col, uint32_t Source)
{
    // The 16-bit views use the low half only: 65535 shows as "65535" in ValueCol and "-1" in
    // WordCol.
    const auto word = static_cast<uint16_t>(Source);
    switch (Col) {
    case NoCol:
        return Decimal(Source);
    case ValueCol:
        return Decimal(word);
    case WordCol:
        return Decimal(static_cast<int16_t>(word));
    case DWordCol:
        return Decimal(static_cast<int32_t>(Source));
    case FloatCol:
        return FloatViewText(Source);
    case HexCol:
        return HexText(word);
    case BinaryCol:
        return IntToBinStr(16, word);
    case InfoCol:
    case RegisterColCount:
        break;
    }
    return {};
}

std::optional<uint32_t> RegisterViewSource(TRegisterColumn Col, std::string_view Text)
{
    // Parse leniently, then keep the number only if it renders back to the very same text.
    std::optional<uint32_t> source;
    switch (Col) {
    case NoCol:
    case ValueCol:
        source = ParseWhole<uint32_t>(Text, 10);
        break;
    case WordCol:
    case DWordCol:
        // A signed parse is needed to accept a minus sign.
        if (const auto value = ParseWhole<int32_t>(Text))
            source = static_cast<uint32_t>(*value);
        break;
    case FloatCol:
        // Eight digits don't distinguish every float, so the recovered bits can differ from those
        // first rendered, though the text stays the same.
        if (const auto value = ParseWhole<float>(Text))
            source = std::bit_cast<uint32_t>(*value);
        break;
    case HexCol:
        source = ParseWhole<uint32_t>(Text, 16);
        break;
    case BinaryCol:
        source = ParseWhole<uint32_t>(Text, 2);
        break;
    case InfoCol:
    case RegisterColCount:
        break;
    }
    // Word "-5" parses to 0xFFFFFFFB and is cut to 0xFFFB, which still renders as "-5".
    if (source && Col != NoCol && Col != DWordCol && Col != FloatCol)
        *source &= 0xFFFF;
    // This rejects "007" and lower-case hex digits, whose views are spelled differently.
    if (source && RegisterViewText(Col, *source) == Text)
        return source;
    return std::nullopt;
}

std::string BitViewText(TBitColumn Col, uint32_t Source)
{
    switch (Col) {
    case BitNoCol:
        return RegisterViewText(NoCol, Source);
    case BitBinaryCol:
        return Source != 0 ? "1" : "0";
    case BitInfoCol:
    case BitColCount:
        break;
    }
    return {};
}

std::optional<uint32_t> BitViewSource(TBitColumn Col, std::string_view Text)
{
    if (Col == BitNoCol)
        return RegisterViewSource(NoCol, Text);
    // Only these two spellings match the view; others, such as "01", yield nothing.
    if (Col == BitBinaryCol && (Text == "0" || Text == "1"))
        return Text == "1" ? 1u : 0u;
    return std::nullopt;
}
