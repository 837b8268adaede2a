#include "emulator/core/project/SimulationSection.h"
#include "common/base/Errors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(SimulationTexts, FunctionListsTakeCommasSemicolonsAndBlanks)
{
    EXPECT_THAT(ParseFunctionList("3,16"), ElementsAre(3, 16));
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
    for (const TCase& c : std::vector<TCase> { { "", 0, 65535 }, { "7", 7, 7 }, { "100-199", 100, 199 } }) {
        EXPECT_EQ(ParseAddressRange(c.Text), std::make_pair(c.First, c.Last)) << c.Text;
        EXPECT_EQ(AddressRangeText(c.First, c.Last), c.Text);
    }
    EXPECT_EQ(ParseAddressRange(" 0 - 65535 "), std::make_pair(uint16_t { 0 }, uint16_t { 65535 }));
    for (const char* bad : { "9-3", "65536", "1-", "a-b" })
        EXPECT_THROW(ParseAddressRange(bad), EConvertError) << bad;
}

TEST(SimulationTexts, PercentagesAndWordOrders)
{
    EXPECT_EQ(ParsePercent("2.5"), 2.5);
    EXPECT_EQ(PercentText(2.5), "2.5");
    EXPECT_EQ(PercentText(0), "0");
    EXPECT_EQ(ParsePercent("100"), 100);
    for (const char* bad : { "", "2,5", "-1", "100.1", "nan" })
        EXPECT_THROW(ParsePercent(bad), EConvertError) << bad;
    EXPECT_EQ(ParseWordOrder("high"), TWordOrder::HighWordFirst);
    EXPECT_EQ(ParseWordOrder("LOWWORDFIRST"), TWordOrder::LowWordFirst);
    EXPECT_EQ(WordOrderText(TWordOrder::HighWordFirst), "HighWordFirst");
    EXPECT_THROW(ParseWordOrder("big"), EConvertError);
}

TEST(SimulationSection, EverySettingOffIsWrittenOnlyWhereTheSectionWasAlready)
{
    TIniFile fresh("/nonexistent/fresh.RSIM");
    WriteSimulationSection(fresh, {}, TWordOrder::LowWordFirst);
    EXPECT_EQ(fresh.Text(), "");

    TIniFile had("/nonexistent/had.RSIM");
    had.WriteString("Simulation", "ResponseDelay", "5");
    WriteSimulationSection(had, {}, TWordOrder::LowWordFirst);
    TSimulationSettings read;
    TWordOrder order = TWordOrder::HighWordFirst;
    ReadSimulationSection(had, read, order);
    EXPECT_EQ(read, TSimulationSettings {});
    EXPECT_EQ(order, TWordOrder::LowWordFirst);
    EXPECT_THAT(had.Text(), ::testing::StartsWith("[Simulation]\r\nResponseDelay=0\r\n"));
}

TEST(SimulationSection, WireFaultsReadBackAndAreWrittenOnlyWhereUsedOrThere)
{
    TSimulationSettings settings;
    settings.Faults.Percent(TWireFault::WrongUnit) = 2.5;
    settings.Faults.Percent(TWireFault::BadCheck) = 100;
    settings.Faults.PiecePauseMs = 80;
    TIniFile ini("/nonexistent/wire.RSIM");
    WriteSimulationSection(ini, settings, TWordOrder::LowWordFirst);
    EXPECT_THAT(ini.Text(),
        ::testing::HasSubstr("RtuOverTcpPort=0\r\nWrongUnitPercent=2.5\r\nBadCrcPercent=100\r\n"
                             "PiecePauseMs=80\r\n"));
    EXPECT_THAT(ini.Text(), ::testing::Not(::testing::HasSubstr("CutShortPercent")));
    TSimulationSettings read;
    TWordOrder order {};
    ReadSimulationSection(ini, read, order);
    EXPECT_EQ(read, settings);

    // Turned off, a key that is there stays with its new value; the pause at its default goes unwritten.
    settings.Faults.Percent(TWireFault::WrongUnit) = 0;
    settings.Faults.PiecePauseMs = DefaultPiecePauseMs;
    TIniFile plain("/nonexistent/plain.RSIM");
    plain.WriteString("Simulation", "WrongUnitPercent", "5");
    WriteSimulationSection(plain, settings, TWordOrder::LowWordFirst);
    EXPECT_EQ(plain.ReadString("Simulation", "WrongUnitPercent", "?"), "0");
    EXPECT_FALSE(plain.ValueExists("Simulation", "PiecePauseMs"));

    TIniFile bad("/nonexistent/bad.RSIM");
    bad.WriteString("Simulation", "SentTwicePercent", "101");
    EXPECT_THROW(ReadSimulationSection(bad, read, order), EConvertError);
}
