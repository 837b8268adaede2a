/*
 * Checks that 32-bit and 64-bit values are split into 16-bit registers and joined back in four
 * byte orders, and that byte orders and memory tables are found by name. One table of expected
 * registers drives both directions, so splitting and joining are each held against fixed words and
 * not merely against each other.
 */
#include "emulator/core/memory/ByteOrder.h"
#include "emulator/core/memory/MemoryTable.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct TLayout {
    TByteOrder Order;
    std::vector<uint16_t> Registers32; // 0xAABBCCDD
    std::vector<uint16_t> Registers64; // 0x1122334455667788
};

// CDAB reverses the registers and keeps the bytes in each, BADC keeps the registers and swaps the
// bytes in each (0xAABB becomes 0xBBAA), and DCBA does both.
const TLayout Layouts[] = {
    { TByteOrder::ABCD, { 0xAABB, 0xCCDD }, { 0x1122, 0x3344, 0x5566, 0x7788 } },
    { TByteOrder::CDAB, { 0xCCDD, 0xAABB }, { 0x7788, 0x5566, 0x3344, 0x1122 } },
    { TByteOrder::BADC, { 0xBBAA, 0xDDCC }, { 0x2211, 0x4433, 0x6655, 0x8877 } },
    { TByteOrder::DCBA, { 0xDDCC, 0xBBAA }, { 0x8877, 0x6655, 0x4433, 0x2211 } },
};

TEST(ByteOrderTest, SplitsAndJoinsEveryWidthInEachOrder)
{
    for (const TLayout& layout : Layouts) {
        SCOPED_TRACE(ByteOrderName(layout.Order));
        // Sized for the widest value. The 32-bit split is asked for two words, so only the first
        // two are compared before the 64-bit split fills all four.
        std::vector<uint16_t> words(4);
        SplitValue(layout.Order, 0xAABBCCDD, 2, words.data());
        EXPECT_EQ(std::vector<uint16_t>(words.begin(), words.begin() + 2), layout.Registers32);
        EXPECT_EQ(JoinValue(layout.Order, layout.Registers32.data(), 2), 0xAABBCCDDu);
        SplitValue(layout.Order, 0x1122334455667788, 4, words.data());
        EXPECT_EQ(words, layout.Registers64);
        EXPECT_EQ(JoinValue(layout.Order, layout.Registers64.data(), 4), 0x1122334455667788u);
        EXPECT_EQ(ByteOrderNamed(ByteOrderName(layout.Order)), layout.Order);
    }
}

TEST(ByteOrderTest, NamesAreMatchedWithoutCaseAndNothingElse)
{
    EXPECT_EQ(ByteOrderNamed("badc"), TByteOrder::BADC);
    EXPECT_EQ(ByteOrderNamed("ABC"), std::nullopt);
    EXPECT_EQ(ByteOrderNamed("low"), std::nullopt);
    EXPECT_EQ(MemoryTableNamed("Holding"), TMemoryTable::HoldingRegisters);
    EXPECT_EQ(MemoryTableNamed("discrete"), TMemoryTable::DiscreteInputs);
    EXPECT_EQ(MemoryTableNamed("registers"), std::nullopt);
}

} // namespace
