/*
 * Checks WriteTable and ReadTable, which move JSON values between a typed range and the slave's
 * memory. Two parameterised suites run one test body per case, the first for register and byte
 * order, the second for the ends of each type, and a plain test covers the ends of the tables.
 * SetUp zeroes the memory before each test, so a register that still reads 0 shows that nothing
 * was written there. A refusal is expected as EControlRequest.
 */
#include "emulator/control/TableAccess.h"
#include "common/control/ControlRequest.h"

#include "support/SlaveTables.h"
#include <gmock/gmock.h>

#include <gtest/gtest.h>

#include <vector>

using ::testing::ElementsAreArray;

namespace {

class TableAccessTest : public ::testing::Test, protected TSlaveTablesFixture {
protected:
    void SetUp() override
    {
        Memory.FillRegisters(true, 0);
        Memory.FillBits(true, 0);
    }
};

struct TLayoutCase {
    TApiValueType Type;
    TByteOrder Order;
    nlohmann::json Value;
    // Expected registers in address order from the start of the range. The size matters too: it
    // tells the test how many registers to read and where the untouched one behind the value lies.
    std::vector<uint16_t> Registers;
};

class ValueLayoutTest : public TableAccessTest, public ::testing::WithParamInterface<TLayoutCase> { };

// Each value lands in the registers as its type and order lay it out, and reads back whole.
TEST_P(ValueLayoutTest, WritesTheRegistersOfItsOrderAndReadsThemBack)
{
    const TLayoutCase& c = GetParam();
    // Count is in values, not registers: with Count 1 a U32 fills registers 7 and 8, and a U64
    // fills 7 to 10.
    const TTableRange range {
        .Table = TMemoryTable::HoldingRegisters, .Start = 7, .Count = 1, .Type = c.Type, .Order = c.Order
    };
    WriteTable(Tables, range, nlohmann::json::array({ c.Value }));
    EXPECT_THAT(Registers(7, static_cast<int32_t>(c.Registers.size())), ElementsAreArray(c.Registers));
    EXPECT_EQ(ReadTable(Tables, range), nlohmann::json::array({ c.Value }));
    // The registers around it are untouched.
    EXPECT_EQ(Registers(6, 1)[0], 0);
    EXPECT_EQ(Registers(7 + static_cast<int32_t>(c.Registers.size()), 1)[0], 0);
}

// For 0x11223344, CDAB swaps the registers, BADC swaps the bytes inside each register and DCBA
// does both. With four registers CDAB reverses them all, so the lowest word of -2, 0xFFFE, comes
// first.
INSTANTIATE_TEST_SUITE_P(Orders, ValueLayoutTest,
    ::testing::Values(TLayoutCase { TApiValueType::U32, TByteOrder::ABCD, 0x11223344u, { 0x1122, 0x3344 } },
        TLayoutCase { TApiValueType::U32, TByteOrder::CDAB, 0x11223344u, { 0x3344, 0x1122 } },
        TLayoutCase { TApiValueType::U32, TByteOrder::BADC, 0x11223344u, { 0x2211, 0x4433 } },
        TLayoutCase { TApiValueType::U32, TByteOrder::DCBA, 0x11223344u, { 0x4433, 0x2211 } },
        TLayoutCase { TApiValueType::I16, TByteOrder::DCBA, -2, { 0xFFFE } }, // one register: no order
        TLayoutCase { TApiValueType::I32, TByteOrder::ABCD, -2, { 0xFFFF, 0xFFFE } },
        TLayoutCase { TApiValueType::F32, TByteOrder::ABCD, 1.5, { 0x3FC0, 0x0000 } },
        TLayoutCase { TApiValueType::F32, TByteOrder::BADC, 1.5, { 0xC03F, 0x0000 } },
        TLayoutCase { TApiValueType::U64, TByteOrder::ABCD, 0x1122334455667788u, { 0x1122, 0x3344, 0x5566, 0x7788 } },
        TLayoutCase { TApiValueType::I64, TByteOrder::CDAB, -2, { 0xFFFE, 0xFFFF, 0xFFFF, 0xFFFF } },
        TLayoutCase { TApiValueType::F64, TByteOrder::DCBA, 1.0, { 0x0000, 0x0000, 0x0000, 0xF03F } }));

struct TLimitCase {
    TApiValueType Type;
    nlohmann::json Value;
    // True when the value must be stored and read back, false when the write must throw.
    bool Taken;
};

class ValueLimitTest : public TableAccessTest, public ::testing::WithParamInterface<TLimitCase> { };

// The ends of each type are taken, one beyond them is refused, and a refusal writes nothing.
TEST_P(ValueLimitTest, TakesTheTypesRangeAndNothingBeyond)
{
    const TLimitCase& c = GetParam();
    const TTableRange range { .Start = 0, .Type = c.Type, .Order = TByteOrder::ABCD };
    // The leading 5 fits each integer and float type here, so only the second value can cause a
    // refusal. As the registers must then all be 0, the whole list has to be checked before its
    // first value is stored.
    const nlohmann::json values = nlohmann::json::array({ 5, c.Value });
    if (c.Taken) {
        WriteTable(Tables, range, values);
        EXPECT_EQ(ReadTable(Tables, { .Start = 0, .Count = 2, .Type = c.Type, .Order = TByteOrder::ABCD }), values);
        return;
    }
    EXPECT_THROW(WriteTable(Tables, range, values), EControlRequest);
    // Eight registers hold both values even for the widest types, at four registers each.
    EXPECT_THAT(Registers(0, 8), ElementsAreArray(std::vector<uint16_t>(8, 0)));
}

// The value just beyond a signed end is computed in a wider or unsigned type, because INT32_MIN -
// 1 or INT64_MAX + 1 would overflow in its own. A fraction for an integer type and a number given
// as a string are refused as well. 3.5e38 is above the largest F32, about 3.4e38, but fits F64.
INSTANTIATE_TEST_SUITE_P(Types, ValueLimitTest,
    ::testing::Values(TLimitCase { TApiValueType::U16, 65535, true }, TLimitCase { TApiValueType::U16, 65536, false },
        TLimitCase { TApiValueType::U16, -1, false }, TLimitCase { TApiValueType::I16, -32768, true },
        TLimitCase { TApiValueType::I16, 32768, false }, TLimitCase { TApiValueType::U32, 4294967295u, true },
        TLimitCase { TApiValueType::U32, 4294967296u, false }, TLimitCase { TApiValueType::I32, INT32_MIN, true },
        TLimitCase { TApiValueType::I32, int64_t { INT32_MIN } - 1, false },
        TLimitCase { TApiValueType::U64, UINT64_MAX, true }, TLimitCase { TApiValueType::I64, INT64_MIN, true },
        TLimitCase { TApiValueType::I64, uint64_t { INT64_MAX } + 1, false },
        TLimitCase { TApiValueType::U16, 1.5, false }, TLimitCase { TApiValueType::F32, 3.5e38, false },
        TLimitCase { TApiValueType::F64, 3.5e38, true }, TLimitCase { TApiValueType::F32, "1", false }));

TEST_F(TableAccessTest, ServesTheLastAddressAndRefusesARangeBeyondIt)
{
    // A U32 at 998 takes registers 998 and 999. Starting at 999 it would also need register 1000,
    // so that read is refused.
    const TTableRange last { .Start = 998, .Count = 1, .Type = TApiValueType::U32 };
    WriteTable(Tables, last, { 0x00010002 });
    EXPECT_EQ(ReadTable(Tables, last), nlohmann::json::array({ 0x00010002 }));
    EXPECT_THROW(ReadTable(Tables, { .Start = 999, .Count = 1, .Type = TApiValueType::U32 }), EControlRequest);
    EXPECT_THROW(ReadTable(Tables, { .Start = 0, .Count = 0 }), EControlRequest);
    // The range counts coils from 0 while GetBitValue counts from 1, so coil 499 is bit 500. A
    // second value would need coil 500 and is refused.
    const TTableRange bits { .Table = TMemoryTable::Coils, .Start = 499, .Type = TApiValueType::Bool };
    WriteTable(Tables, bits, { true });
    EXPECT_TRUE(Memory.GetBitValue(500));
    EXPECT_THROW(WriteTable(Tables, bits, { true, true }), EControlRequest);
}
}
