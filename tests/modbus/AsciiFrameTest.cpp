// The ASCII framing of the serial line: frames written with their LRC, and the characters of
// a line cut into checked frames whatever noise and breaks come with them.
#include "modbus/gateway/AsciiFrame.h"
#include "modbus/ModbusTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Characters(std::string_view Text)
{
    return { Text.begin(), Text.end() };
}

TEST(AsciiFrame, WritesColonHexPairsLrcAndCrLf)
{
    // Read 2 registers from 3 of slave 1: 01+03+00+03+00+02 = 09, LRC F7.
    std::array<uint8_t, MaxAsciiFrameLength> text {};
    const auto frame = Hex("01 03 0003 0002");
    EXPECT_EQ(std::string(text.begin(), text.begin() + EncodeAscii(frame, text)), ":010300030002F7\r\n");
    EXPECT_EQ(std::string(text.begin(), text.begin() + EncodeAscii(frame, text, true)), ":01030003000208\r\n");
    EXPECT_EQ(ModbusLRC(Hex("FF 01")), 0x00);
}

struct TFramerCase {
    const char* Name;
    std::vector<std::string> Feeds; ///< characters fed, one Feed each
    std::vector<std::string> Frames; ///< hex of each frame taken, LRC off
    uint64_t Rejected;
    bool InFrame; ///< a frame is begun after the last feed
};

void PrintTo(const TFramerCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class AsciiFramerTest : public ::testing::TestWithParam<TFramerCase> { };

TEST_P(AsciiFramerTest, TakesEveryGoodFrameAndNothingElse)
{
    const TFramerCase& c = GetParam();
    TAsciiFramer framer;
    for (const std::string& feed : c.Feeds)
        framer.Feed(Characters(feed));
    std::vector<std::string> frames;
    std::vector<uint8_t> frame;
    while (framer.Next(frame))
        frames.push_back(HexText(frame));
    EXPECT_EQ(frames, c.Frames);
    EXPECT_EQ(framer.Rejected(), c.Rejected);
    EXPECT_EQ(framer.InFrame(), c.InFrame);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Frames, AsciiFramerTest, ::testing::ValuesIn(std::vector<TFramerCase>{
    //  name                   feeds                                                  frames                     rejected in frame
    {"OneFrame",               {":010300030002F7\r\n"},                                 {"010300030002"},          0, false},
    {"LowerCaseDigits",        {":0106000aabcd77\r\n"},                                  {"0106000AABCD"},          0, false},
    {"SplitOverFeeds",         {":0103", "00030002F", "7\r", "\n"},                     {"010300030002"},          0, false},
    {"TwoInOneFeed",           {":010300030002F7\r\n:0206FFFF00FA\r\n"},                 {"010300030002", "0206FFFF00"}, 0, false},
    {"NoiseBeforeAndBetween",  {"xx\r\n:010300030002F7\r\nzz"},                          {"010300030002"},          0, false},
    {"ColonStartsAfresh",      {":0103:010300030002F7\r\n"},                             {"010300030002"},          0, false},
    {"WrongLrc",               {":010300030002F8\r\n"},                                  {},                        1, false},
    {"OddDigitCount",          {":010300030002F\r\n"},                                   {},                        1, false},
    {"NotHex",                 {":0103000300G2F7\r\n"},                                  {},                        1, false},
    {"TooShortForAFunction",   {":01FF\r\n"},                                            {},                        1, false},
    {"CrWithoutLf",            {":010300030002F7\rX:010300030002F7\r\n"},                {"010300030002"},          1, false},
    {"LfAloneDoesNotEnd",      {":010300030002F7\n"},                                    {},                        0, true},
    {"BegunWaits",             {":01030003"},                                            {},                        0, true},
}), [](const auto& Info) { return Info.param.Name; });
// clang-format on

TEST(AsciiFramer, AFrameLongerThanTheLineAllowsIsDroppedUpToTheNextColon)
{
    TAsciiFramer framer;
    // One byte more than the longest frame holds: 256 zero bytes, their LRC 00 among them.
    framer.Feed(Characters(":" + std::string(2 * 256, '0') + "\r\n:010300030002F7\r\n"));
    std::vector<uint8_t> frame;
    ASSERT_TRUE(framer.Next(frame));
    EXPECT_EQ(HexText(frame), "010300030002");
    EXPECT_FALSE(framer.Next(frame));
    EXPECT_EQ(framer.Rejected(), 1u);
}

TEST(AsciiFramer, TheLongestFrameFits)
{
    // As long as the longest RTU frame without its CRC: 254 bytes, then the LRC.
    std::vector<uint8_t> longest = Hex("01 10 0000 007B F6");
    longest.resize(254, 0x11);
    std::array<uint8_t, MaxAsciiFrameLength> text {};
    const size_t length = EncodeAscii(longest, text);
    TAsciiFramer framer;
    framer.Feed(std::span(text).first(length));
    std::vector<uint8_t> frame;
    ASSERT_TRUE(framer.Next(frame));
    EXPECT_EQ(frame, longest);
}

TEST(AsciiFramer, ADroppedFrameLeavesTheNextWhole)
{
    TAsciiFramer framer;
    framer.Feed(Characters(":010300"));
    framer.DropBegun();
    EXPECT_FALSE(framer.InFrame());
    // The rest of the given-up frame is noise without its ':'.
    framer.Feed(Characters("030002F7\r\n:010300030002F7\r\n"));
    std::vector<uint8_t> frame;
    ASSERT_TRUE(framer.Next(frame));
    EXPECT_EQ(HexText(frame), "010300030002");
    EXPECT_FALSE(framer.Next(frame));
}

} // namespace
