/*
 * Pins down the text conversions: binary digits, integers in decimal or hexadecimal, and the two
 * sets of rules for booleans. Text that is no integer gives an empty optional from TryStrToInt but
 * EConvertError from StrToInt, while BinStrToInt puts up with foreign characters.
 */
#include "common/base/Conversions.h"
#include "common/base/Errors.h"

#include <gtest/gtest.h>

TEST(IntToBinStr, PadsNeverCutsAndGivesNoDigitsForZeroOrBelow)
{
    EXPECT_EQ(IntToBinStr(16, 5), "0000000000000101");
    EXPECT_EQ(IntToBinStr(16, 0), std::string(16, '0'));
    // 37 = 32 + 4 + 1 takes six digits, and the width of 4 cuts none of them.
    EXPECT_EQ(IntToBinStr(4, 37), "100101");
    EXPECT_EQ(IntToBinStr(16, -3), std::string(16, '0'));
    EXPECT_EQ(IntToBinStr(0, 0), "");
    EXPECT_EQ(IntToBinStr(1, INT64_MAX), std::string(63, '1'));
}

TEST(BinStrToInt, CountsOnlyOnesFromTheRight)
{
    EXPECT_EQ(BinStrToInt("0000000000000101"), 5);
    // The x counts as a zero but keeps its place: 4 + 0 + 1 = 5.
    EXPECT_EQ(BinStrToInt("1x1"), 5);
    EXPECT_EQ(BinStrToInt(""), 0);
    EXPECT_EQ(BinStrToInt(std::string(64, '1')), -1);
    // Digits beyond 64 wrap away (modulo 2^64).
    EXPECT_EQ(BinStrToInt("1" + std::string(64, '0')), 0);
}

struct TIntCase {
    const char* Text;
    std::optional<int32_t> Expected;
};

class StrToIntTest : public ::testing::TestWithParam<TIntCase> { };

TEST_P(StrToIntTest, FollowsTheIntegerSyntax)
{
    EXPECT_EQ(TryStrToInt(GetParam().Text), GetParam().Expected) << GetParam().Text;
}

// Hexadecimal text may fill all 32 bits, so $FFFFFFFF is the pattern of -1, while decimal text
// must lie within the signed range and 2147483648 is one too large.
INSTANTIATE_TEST_SUITE_P(Cases, StrToIntTest,
    ::testing::Values(TIntCase { "0", 0 }, TIntCase { "+12", 12 }, TIntCase { "-1", -1 }, TIntCase { "$FF", 255 },
        TIntCase { "0x1f", 31 }, TIntCase { "-$10", -16 }, TIntCase { "2147483647", 2147483647 },
        TIntCase { "-2147483648", INT32_MIN }, TIntCase { "$FFFFFFFF", -1 }, TIntCase { "2147483648", std::nullopt },
        TIntCase { "$FFFFFFFFFF", std::nullopt }, TIntCase { "1e99", std::nullopt }, TIntCase { "", std::nullopt },
        TIntCase { "-", std::nullopt }, TIntCase { "$", std::nullopt }, TIntCase { " 1", std::nullopt },
        TIntCase { "1.5", std::nullopt }, TIntCase { "abc", std::nullopt }));

TEST(StrToInt, ThrowsConvertErrorNamingTheText)
{
    try {
        StrToInt("abc");
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_NE(std::string(e.what()).find("abc"), std::string::npos);
    }
}

TEST(BooleanRules, IniWordsNumbersAndErrors)
{
    // Numbers other than 0 are true here, negative and hexadecimal ones included.
    for (const char* t : { "TRUE", "true", "Yes", "y", "1", "-5", "$1" })
        EXPECT_TRUE(StrToBoolIni(t)) << t;
    for (const char* t : { "FALSE", "no", "N", "0" })
        EXPECT_FALSE(StrToBoolIni(t)) << t;
    EXPECT_THROW(StrToBoolIni("maybe"), EConvertError);
    EXPECT_THROW(StrToBoolIni(""), EConvertError);
    EXPECT_STREQ(BoolToIniStr(true), "TRUE");
    EXPECT_STREQ(BoolToIniStr(false), "FALSE");
}

TEST(BooleanRules, BitTextIsNumberOrTrueFalseWord)
{
    EXPECT_TRUE(StrToBoolBit("1"));
    EXPECT_TRUE(StrToBoolBit("7"));
    EXPECT_FALSE(StrToBoolBit("0"));
    EXPECT_TRUE(StrToBoolBit("TRUE"));
    EXPECT_FALSE(StrToBoolBit("False"));
    // The word yes is accepted by the ini rules above but not for a bit.
    EXPECT_THROW(StrToBoolBit("yes"), EConvertError);
    EXPECT_THROW(StrToBoolBit(""), EConvertError);
}
