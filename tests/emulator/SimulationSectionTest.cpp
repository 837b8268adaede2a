/*
 * Checks the simulation settings of a project file: first the small text forms (function lists,
 * address ranges, percentages, byte orders), then the section built from them. Each section test
 * writes settings and a byte order to an in-memory ini object, then inspects the text or reads it
 * back. Keys are left out while a setting is unused, but a key that is already there must be
 * updated, or a later read would bring back its old value.
 */
#include "emulator/core/project/SimulationSection.h"
#include "common/base/Errors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

TEST(SimulationTexts, FunctionListsTakeCommasSemicolonsAndBlanks)
{
    EXPECT_THAT(ParseFunctionList("3,16"), ElementsAre(3, 16));
    // Empty items between separators are skipped, so "2,, 15" gives 2 and 15 with no error.
    EXPECT_THAT(ParseFunctionList(" 1 ; 2,, 15 "), ElementsAre(1, 2, 15));
    EXPECT_THAT(ParseFunctionList(""), IsEmpty());
    EXPECT_EQ(FunctionListText({ 3, 16 }), "3,16");
    for (const char* bad : { "0", "256", "3,a", "-1" })
        EXPECT_THROW(ParseFunctionList(bad), EConvertError) << bad;
}

TEST(SimulationTexts, AddressRangesReadBackFromTheirText)
{
    struct TCase {
        const char* Text;
        uint16_t First;
        uint16_t Last;
    };
    // Empty text stands for the full range 0 to 65535, and that range is written back as empty
    // text; a range of one address is written as a single number.
    for (const TCase& c : std::vector<TCase> { { "", 0, 65535 }, { "7", 7, 7 }, { "100-199", 100, 199 } }) {
        EXPECT_EQ(ParseAddressRange(c.Text), std::make_pair(c.First, c.Last)) << c.Text;
        EXPECT_EQ(AddressRangeText(c.First, c.Last), c.Text);
    }
    EXPECT_EQ(ParseAddressRange(" 0 - 65535 "), std::make_pair(uint16_t { 0 }, uint16_t { 65535 }));
    // Refused here are a reversed range, an address above 65535, a missing end and plain letters.
    for (const char* bad : { "9-3", "65536", "1-", "a-b" })
        EXPECT_THROW(ParseAddressRange(bad), EConvertError) << bad;
}

TEST(SimulationTexts, PercentagesAndWordOrders)
{
    EXPECT_EQ(ParsePercent("2.5"), 2.5);
    EXPECT_EQ(PercentText(2.5), "2.5");
    EXPECT_EQ(PercentText(0), "0");
    EXPECT_EQ(ParsePercent("100"), 100);
    // "nan" needs its own care: it compares false with both 0 and 100, so a test for values below
    // or above the limits would let it through.
    for (const char* bad : { "", "2,5", "-1", "100.1", "nan" })
        EXPECT_THROW(ParsePercent(bad), EConvertError) << bad;
    // Case and surrounding blanks do not matter, and the word order names select the orders with
    // unswapped bytes.
    const std::pair<const char*, TByteOrder> orders[]
        = { { "high", TByteOrder::ABCD }, { "LOWWORDFIRST", TByteOrder::CDAB }, { "HighWordFirst", TByteOrder::ABCD },
              { " low ", TByteOrder::CDAB }, { "abcd", TByteOrder::ABCD }, { "CDAB", TByteOrder::CDAB },
              { "BADC", TByteOrder::BADC }, { "dcba", TByteOrder::DCBA } };
    for (const auto& [text, order] : orders)
        EXPECT_EQ(ParseByteOrder(text), order) << text;
    // This text carries the order of the words alone: DCBA and CDAB both give "LowWordFirst", so
    // swapped bytes need a key of their own.
    EXPECT_EQ(WordOrderText(TByteOrder::DCBA), "LowWordFirst");
    EXPECT_EQ(WordOrderText(TByteOrder::BADC), "HighWordFirst");
    for (const char* bad : { "big", "", "ABC", "BACD", "lowhigh" })
        EXPECT_THROW(ParseByteOrder(bad), EConvertError) << bad;
}

TEST(SimulationSection, EverySettingOffIsWrittenOnlyWhereTheSectionWasAlready)
{
    TIniFile fresh("/nonexistent/fresh.RSIM");
    WriteSimulationSection(fresh, {}, TByteOrder::CDAB);
    EXPECT_EQ(fresh.Text(), "");

    TIniFile had("/nonexistent/had.RSIM");
    // One existing key makes the section count as present, so default settings are written and the
    // old delay of 5 becomes 0.
    had.WriteString("Simulation", "ResponseDelay", "5");
    WriteSimulationSection(had, {}, TByteOrder::CDAB);
    TSimulationSettings read;
    // Starts at a different order from the one written, so a read that left it alone would be
    // noticed.
    TByteOrder order = TByteOrder::ABCD;
    ReadSimulationSection(had, read, order);
    EXPECT_EQ(read, TSimulationSettings {});
    EXPECT_EQ(order, TByteOrder::CDAB);
    EXPECT_THAT(had.Text(), ::testing::StartsWith("[Simulation]\r\nResponseDelay=0\r\n"));
}

TEST(SimulationSection, TheByteOrderKeepsWordOrderForTheWordsAndAddsByteOrderOnlyForSwappedBytes)
{
    // For ABCD and CDAB the expected text runs straight from WordOrder into CaptureEnabled, which
    // proves that no ByteOrder key was put between them.
    const struct {
        TByteOrder Order;
        const char* Keys;
    } cases[] = {
        { TByteOrder::ABCD, "WordOrder=HighWordFirst\r\nCaptureEnabled" },
        { TByteOrder::CDAB, "WordOrder=LowWordFirst\r\nCaptureEnabled" },
        { TByteOrder::BADC, "WordOrder=HighWordFirst\r\nByteOrder=BADC\r\n" },
        { TByteOrder::DCBA, "WordOrder=LowWordFirst\r\nByteOrder=DCBA\r\n" },
    };
    TSimulationSettings on;
    // With every setting off a fresh file gets no section at all, so one fault is turned on.
    on.Faults.DelayMs = 1;
    for (const auto& [order, keys] : cases) {
        TIniFile ini("/nonexistent/orders.RSIM");
        WriteSimulationSection(ini, on, order);
        EXPECT_THAT(ini.Text(), HasSubstr(keys)) << ByteOrderName(order);
        TSimulationSettings read;
        // Preset to an order other than the expected one: ABCD when CDAB was written, CDAB
        // otherwise.
        TByteOrder back = order == TByteOrder::CDAB ? TByteOrder::ABCD : TByteOrder::CDAB;
        ReadSimulationSection(ini, read, back);
        EXPECT_EQ(back, order) << ByteOrderName(order);

        // Once there, the key follows the order, so it never contradicts WordOrder.
        WriteSimulationSection(ini, on, TByteOrder::DCBA);
        // The DCBA write has left a ByteOrder key behind. Writing ABCD now must change that key
        // too, or the next read would still find DCBA in it.
        WriteSimulationSection(ini, on, order);
        ReadSimulationSection(ini, read, back);
        EXPECT_EQ(back, order) << ByteOrderName(order);
    }
}

TEST(SimulationSection, WireFaultsReadBackAndAreWrittenOnlyWhereUsedOrThere)
{
    TSimulationSettings settings;
    settings.Faults.Percent(TWireFault::WrongUnit) = 2.5;
    settings.Faults.Percent(TWireFault::BadCheck) = 100;
    settings.Faults.PiecePauseMs = 80;
    TIniFile ini("/nonexistent/wire.RSIM");
    WriteSimulationSection(ini, settings, TByteOrder::CDAB);
    // The keys are matched as one unbroken run, so a fault left at 0 cannot have a key in between.
    EXPECT_THAT(ini.Text(),
        ::testing::HasSubstr("RtuOverTcpPort=0\r\nWrongUnitPercent=2.5\r\nBadCrcPercent=100\r\n"
                             "PiecePauseMs=80\r\n"));
    EXPECT_THAT(ini.Text(), ::testing::Not(::testing::HasSubstr("CutShortPercent")));
    TSimulationSettings read;
    TByteOrder order {};
    ReadSimulationSection(ini, read, order);
    EXPECT_EQ(read, settings);

    // Turned off, a key that is there stays with its new value; the pause at its default goes unwritten.
    settings.Faults.Percent(TWireFault::WrongUnit) = 0;
    // The bad check fault stays at 100, so these settings are still not all off when written to
    // the second file.
    settings.Faults.PiecePauseMs = DefaultPiecePauseMs;
    TIniFile plain("/nonexistent/plain.RSIM");
    plain.WriteString("Simulation", "WrongUnitPercent", "5");
    WriteSimulationSection(plain, settings, TByteOrder::CDAB);
    EXPECT_EQ(plain.ReadString("Simulation", "WrongUnitPercent", "?"), "0");
    EXPECT_FALSE(plain.ValueExists("Simulation", "PiecePauseMs"));

    TIniFile bad("/nonexistent/bad.RSIM");
    // 101 is just past the upper limit of 100, and the read reports it instead of limiting it.
    bad.WriteString("Simulation", "SentTwicePercent", "101");
    EXPECT_THROW(ReadSimulationSection(bad, read, order), EConvertError);
}
