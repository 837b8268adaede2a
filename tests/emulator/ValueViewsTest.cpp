/*
 * Checks the conversion between the raw bits of registers and the text a view shows for them, in
 * both directions, along with the filter for typed keys and the lookup of views by name. The tests
 * run over tables of cases: good texts must survive the round trip, and bad ones must raise
 * EConvertError. SCOPED_TRACE or a streamed message names the failing case, since the loops share
 * their checks.
 */
#include "emulator/core/memory/ValueViews.h"
#include "common/base/Errors.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

struct TViewCase {
    TValueView View;
    // The bits stand at the low end: a two-register view uses the low 32 and leaves the upper half
    // 0.
    uint64_t Bits;
    // A text view shows the high byte first, the swapped one the low byte first. A zero byte at
    // the end is dropped, so 0x4100 gives A, but one before a character is escaped, as are other
    // unprintable bytes, and a backslash is doubled.
    const char* Text;
};

// Each text is what the view shows for the bits and reads back to the same bits.
const TViewCase ViewCases[] = {
    { TValueView::Int32, 0xFFFFFFFF, "-1" },
    { TValueView::Int32, 0x80000000, "-2147483648" },
    { TValueView::UInt32, 0xFFFFFFFF, "4294967295" },
    { TValueView::Int64, 0x8000000000000000, "-9223372036854775808" },
    { TValueView::Int64, 0x0102030405060708, "72623859790382856" },
    { TValueView::UInt64, 0xFFFFFFFFFFFFFFFF, "18446744073709551615" },
    { TValueView::Double, std::bit_cast<uint64_t>(1.5), "1.5" },
    { TValueView::Double, std::bit_cast<uint64_t>(-0.1), "-0.1" },
    { TValueView::Double, std::bit_cast<uint64_t>(1e300), "1E+300" },
    { TValueView::Double, 0, "0" },
    { TValueView::Text, 0x4142, "AB" },
    { TValueView::SwappedText, 0x4142, "BA" },
    { TValueView::Text, 0x4100, "A" },
    { TValueView::Text, 0x0041, "\\x00A" },
    { TValueView::Text, 0, "" },
    { TValueView::Text, 0x5C0A, "\\\\\\x0A" },
    { TValueView::SwappedText, 0xFF20, " \\xFF" },
};

TEST(ValueViews, EveryViewShowsItsBitsAndReadsItsOwnTextBack)
{
    for (const auto& [view, bits, text] : ViewCases) {
        SCOPED_TRACE(std::string(ValueViewName(view)) + " " + text);
        // Reading must not extend the sign: -1 as Int32 comes back as 0xFFFFFFFF, not as 64 set
        // bits.
        const uint64_t shown = ViewRegisters(view) == 2 ? bits & 0xFFFFFFFF : bits;
        EXPECT_EQ(ValueViewText(view, shown), text);
        EXPECT_EQ(ReadValueView(view, text), shown);
    }
    EXPECT_EQ(ValueViewText(TValueView::Int32, 0x1234FFFFFFFF), "-1") << "a 32-bit view reads the low 32 bits";
    // NAN and -INF are only shown; the next test expects the texts nan and inf to be refused.
    EXPECT_EQ(ValueViewText(TValueView::Double, 0x7FF8000000000000), "NAN");
    EXPECT_EQ(ValueViewText(TValueView::Double, 0xFFF0000000000000), "-INF");
    EXPECT_EQ(ReadValueView(TValueView::Double, "1e-3"), std::bit_cast<uint64_t>(0.001));
}

TEST(ValueViews, ATextOutsideTheViewsRangeIsRefusedNamingTheRange)
{
    // Integer cases lie one beyond an end, are empty or hold a fraction. 1E+309 exceeds the
    // largest double, about 1.8E+308. ABC is one character too many for the two bytes of a text
    // view, while the last case has just two bytes and is refused because they are not ASCII.
    const std::pair<TValueView, const char*> bad[] = {
        { TValueView::Int32, "2147483648" },
        { TValueView::Int32, "-2147483649" },
        { TValueView::UInt32, "4294967296" },
        { TValueView::UInt32, "-1" },
        { TValueView::Int64, "9223372036854775808" },
        { TValueView::UInt64, "18446744073709551616" },
        { TValueView::UInt64, "" },
        { TValueView::Int64, "1.5" },
        { TValueView::Double, "1E+309" },
        { TValueView::Double, "inf" },
        { TValueView::Double, "nan" },
        { TValueView::Double, "1,5" },
        { TValueView::Text, "ABC" },
        { TValueView::Text, "\\x4" },
        { TValueView::Text, "\\q" },
        { TValueView::SwappedText, "\xC3\xA4" },
    };
    for (const auto& [view, text] : bad)
        EXPECT_THROW(ReadValueView(view, text), EConvertError) << ValueViewName(view) << " " << text;
    // EXPECT_THROW cannot look at the message, so the exception is caught here; ADD_FAILURE is
    // reached only if nothing was thrown.
    try {
        ReadValueView(TValueView::UInt32, "4294967296");
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'4294967296' is not a value from 0 to 4294967295");
    }
    EXPECT_EQ(ReadUInt16("65535"), 65535);
    for (const char* text : { "65536", "-1", "0x10", "" })
        EXPECT_THROW(ReadUInt16(text), EConvertError) << text;
}

TEST(ValueViews, EachViewsKeyFilterTakesOnlyWhatItsTextsHold)
{
    // The filter judges one key without its position, so it takes characters that may occur in a
    // text, not only valid texts. Double takes e and E for the exponent but not the letters of NAN
    // or INF.
    const struct {
        TValueView View;
        const char* Taken;
        const char* Refused;
    } filters[] = {
        { TValueView::Int32, "-0123456789", "+.eEa " },
        { TValueView::UInt64, "0123456789", "-+.e" },
        { TValueView::Double, "-+.eE0123456789", "aNfI, " },
        { TValueView::Text, " ~AZaz\\!", "" },
    };
    for (const auto& [view, taken, refused] : filters) {
        for (const char* c = taken; *c; ++c)
            EXPECT_TRUE(ValueViewKeyAccepted(view, static_cast<char32_t>(*c))) << ValueViewName(view) << " " << *c;
        for (const char* c = refused; *c; ++c)
            EXPECT_FALSE(ValueViewKeyAccepted(view, static_cast<char32_t>(*c))) << ValueViewName(view) << " " << *c;
    }
    // With the space and tilde taken above, these mark the ends of the accepted range, 0x20 to
    // 0x7E.
    for (const char32_t c : { char32_t { 0x7F }, char32_t { 0xE4 }, char32_t { 0x1F } })
        EXPECT_FALSE(ValueViewKeyAccepted(TValueView::Text, c));
    // The cast needs the enumerators to run from 0 to ValueViewCount - 1 without gaps.
    for (int i = 0; i < ValueViewCount; ++i) {
        const auto view = static_cast<TValueView>(i);
        EXPECT_EQ(ValueViewNamed(ValueViewName(view)), view);
    }
    EXPECT_EQ(ValueViewNamed("textswapped"), TValueView::SwappedText);
    EXPECT_EQ(ValueViewNamed("Float"), std::nullopt);
}

} // namespace
