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
