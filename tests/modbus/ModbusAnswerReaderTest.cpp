// Reading one answer off a byte source by its length field, and the RTU check sum.
#include "modbus/wire/ModbusAnswerReader.h"
#include "modbus/ModbusTestSupport.h"
#include "modbus/wire/ModbusCRC.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A stream of bytes read exactly as asked, as a blocking socket is; reading past its end
// throws, as a socket's read limit does.
struct TByteSource {
    std::vector<uint8_t> Bytes;
    size_t Read = 0;

    void operator()(std::span<uint8_t> Into)
    {
        if (Bytes.size() - Read < Into.size())
            throw std::runtime_error("timed out");
        std::copy_n(Bytes.begin() + static_cast<ptrdiff_t>(Read), Into.size(), Into.begin());
        Read += Into.size();
    }
};

struct TAnswerCase {
    const char* Name;
    const char* Stream;
    TFrameLimits Limits;
    const char* Answer; ///< "" when the length field breaks the stream
    size_t Read; ///< bytes taken off the stream
};

class ReadModbusAnswerTest : public ::testing::TestWithParam<TAnswerCase> { };

TEST_P(ReadModbusAnswerTest, TakesOneFrameAndNotAByteMore)
{
    TByteSource source { Hex(GetParam().Stream) };
    TModBusRequestBuffer frame {};
    const size_t size = ReadModbusAnswer(source, frame, GetParam().Limits);
    EXPECT_EQ(HexText(std::span(frame).first(size)), HexText(Hex(GetParam().Answer)));
    EXPECT_EQ(source.Read, GetParam().Read);
}

constexpr TFrameLimits GatewayLimits { 2, 258 };

INSTANTIATE_TEST_SUITE_P(Cases, ReadModbusAnswerTest,
    ::testing::ValuesIn(std::vector<TAnswerCase> {
        //  name                 stream: tid  pid  len  unit pdu ...       limits          answer  read
        { "FollowedByTheNext", "0001 0000 0005 01 03 02 ABCD  0002 0000 0003 01 83 02", TcpFrameLimits,
            "0001 0000 0005 01 03 02 ABCD", 11 },
        { "ShortestLength", "0001 0000 0002 01 07", TcpFrameLimits, "0001 0000 0002 01 07", 8 },
        { "LengthZero", "0001 0000 0000 01 03", TcpFrameLimits, "", 6 },
        { "UnitIdentifierOnly", "0001 0000 0001 01 03", TcpFrameLimits, "", 6 },
        { "AboveTheRequestBuffer", "0001 0000 0108 01", TcpFrameLimits, "", 6 },
        { "AboveTheSerialBuffer", "0001 0000 0103 01", GatewayLimits, "", 6 },
    }),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(ReadModbusAnswer, LongestFrameOfEachLimit)
{
    for (const TFrameLimits limits : { TcpFrameLimits, GatewayLimits }) {
        TByteSource source { Hex("0001 0000") };
        source.Bytes.push_back(static_cast<uint8_t>(limits.MaxLength >> 8));
        source.Bytes.push_back(static_cast<uint8_t>(limits.MaxLength));
        source.Bytes.resize(6 + limits.MaxLength, 0x5A);
        TModBusRequestBuffer frame {};
        EXPECT_EQ(ReadModbusAnswer(source, frame, limits), source.Bytes.size());
        EXPECT_EQ(frame[6 + limits.MaxLength - 1], 0x5A);
    }
}

TEST(ReadModbusAnswer, AnswerCutShortFailsAsItsSourceDoes)
{
    TByteSource source { Hex("0001 0000 0005 01 03 02") };
    TModBusRequestBuffer frame {};
    EXPECT_THROW(ReadModbusAnswer(source, frame, TcpFrameLimits), std::runtime_error);
}

TEST(ModbusCRC16, CheckValueAndKnownFrames)
{
    const std::string check = "123456789";
    EXPECT_EQ(ModbusCRC16(std::span(reinterpret_cast<const uint8_t*>(check.data()), check.size())), 0x4B37);
    EXPECT_EQ(ModbusCRC16({}), 0xFFFF);
    // Read ten registers from 0 at slave 1 carries C5 CD on the line: low byte first.
    EXPECT_EQ(ModbusCRC16(Hex("01 03 0000 000A")), 0xCDC5);
}

} // namespace
