// Packing between the wire and the event data.
#include "modbus/wire/ModbusUtils.h"
#include "modbus/ModbusTestSupport.h"

#include <gtest/gtest.h>

#include <array>

TEST(BytesToHex, TwoUpperCaseDigitsPerByte)
{
    EXPECT_EQ(BytesToHex(Hex("00 0A F0 FF 7b")), "000AF0FF7B");
    EXPECT_EQ(BytesToHex({}), "");
}

TEST(UnpackCoils, LowBitFirstAndMissingBytesReadZero)
{
    std::array<bool, 12> coils;
    coils.fill(true);
    // The coils start out true, so the zeros at the end show that entries without a byte are
    // written, not skipped.
    UnpackCoils(Hex("CD"), coils); // 1100 1101, then nothing
    EXPECT_EQ(coils, (std::array<bool, 12> { 1, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0 }));
    std::array<bool, 3> untouched { true, true, true };
    UnpackCoils(Hex("00"), std::span(untouched).first(0));
    EXPECT_EQ(untouched, (std::array<bool, 3> { true, true, true }));
}

TEST(PackCoils, ClearsEachByteAndTheUnusedHighBits)
{
    std::array<uint8_t, 3> bytes { 0xFF, 0xFF, 0xFF };
    // Ten coils take two bytes: the first eight give CD, the last two give 01. The third byte
    // keeps its FF because nothing past the returned size is touched.
    const std::array<bool, 10> coils { 1, 0, 1, 1, 0, 0, 1, 1, 1, 0 };
    EXPECT_EQ(PackCoils(coils, bytes), 2u);
    EXPECT_EQ(BytesToHex(bytes), "CD01FF");
    EXPECT_EQ(PackCoils(std::span(coils).first(0), bytes), 0u);
    EXPECT_EQ(BytesToHex(bytes), "CD01FF");
}

TEST(Words, BigEndianBothWaysAndMissingBytesReadZero)
{
    std::array<uint16_t, 3> words { 1, 1, 1 };
    // Half a word counts as missing: the lone 56 gives 0, not 0x5600.
    WordsFromWire(Hex("1234 ABCD 56"), words);
    EXPECT_EQ(words, (std::array<uint16_t, 3> { 0x1234, 0xABCD, 0 }));
    std::array<uint8_t, 7> bytes {};
    // The EE filler shows that two words write four bytes and leave the other three alone.
    bytes.fill(0xEE);
    EXPECT_EQ(WordsToWire(std::span(words).first(2), bytes), 4u);
    EXPECT_EQ(BytesToHex(bytes), "1234ABCDEEEEEE");
}
