// The silence that ends an RTU frame, from the line's settings.
#include "modbus/gateway/RtuFramer.h"

#include <gtest/gtest.h>

TEST(FrameSilence, ThreeAndAHalfCharactersUpTo19200BaudThenFixed)
{
    TComSettings settings;
    EXPECT_EQ(FrameSilence(settings).count(), 3646); // 35 bits at 9600
    settings.Parity = TParity::Even;
    // At 9600 baud this is 4010.4 microseconds; fractions round up, so the silence is not cut
    // short.
    EXPECT_EQ(FrameSilence(settings).count(), 4011); // 38.5 bits
    settings.StopBits = TStopBits::Sb1_5;
    // Start bit, 8 data bits, parity and 1.5 stop bits make 11.5, counted as 12.
    EXPECT_EQ(CharacterBits(settings), 12);
    settings.BaudRate = TBaudRate::Br19200;
    EXPECT_EQ(FrameSilence(settings).count(), 2188);
    settings.BaudRate = TBaudRate::Custom;
    // One baud above the limit already gets the fixed time.
    settings.CustomBaudRate = 19201;
    EXPECT_EQ(FrameSilence(settings).count(), 1750);
    settings.BaudRate = TBaudRate::Br115200;
    EXPECT_EQ(FrameSilence(settings).count(), 1750);
    settings = TComSettings {};
    settings.BaudRate = TBaudRate::Br1200;
    settings.DataBits = TDataBits::Db7;
    EXPECT_EQ(FrameSilence(settings).count(), 26250); // 3.5 x 9 bits
}
