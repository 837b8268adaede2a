// RTU over TCP: RTU frames on a TCP connection relayed to a small Modbus TCP server.
#include "GatewayPeers.h"
#include "support/LoopbackClient.h"

#include "modbus/gateway/RtuRequestLength.h"
#include "modbus/gateway/RtuTcpGateway.h"

#include <gtest/gtest.h>

using namespace GatewayPeers;
using namespace std::chrono_literals;

namespace {

// The first bytes of an RTU request and what can be told from them. Length is the whole frame with
// slave address and CRC, and counts only when Status is Known.
struct TLengthCase {
    const char* Bytes;
    TRtuLengthStatus Status;
    size_t Length;
};

} // namespace

TEST(RtuRequestLength, FollowsTheFunctionCodeAndTheByteCount)
{
    // Functions of fixed size are known from their code: 01 03 gives 8 bytes, CRC included. Those
    // with values must wait for the byte count: function 16 has 7 bytes up to and including it,
    // then 4 of data and 2 of CRC, 13 in all. Function 2B also needs the byte after the code.
    for (const TLengthCase& c : std::vector<TLengthCase> {
             //  slave fc data                       status                     length
             { "01", TRtuLengthStatus::NeedMore, 0 },
             { "01 03", TRtuLengthStatus::Known, 8 },
             { "11 06 0001", TRtuLengthStatus::Known, 8 },
             { "01 11", TRtuLengthStatus::Known, 4 },
             { "01 10 0000 0002", TRtuLengthStatus::NeedMore, 0 },
             { "01 10 0000 0002 04", TRtuLengthStatus::Known, 13 },
             { "01 0F 0000 000A 02", TRtuLengthStatus::Known, 11 },
             { "01 17 0000 0001 0000 0001 02", TRtuLengthStatus::Known, 15 },
             { "01 16", TRtuLengthStatus::Known, 10 },
             { "01 2B 0E", TRtuLengthStatus::Known, 7 },
             { "01 2B 0D", TRtuLengthStatus::Unknown, 0 },
             { "01 41", TRtuLengthStatus::Unknown, 0 },
         }) {
        size_t length = 0;
        EXPECT_EQ(RtuRequestLength(Hex(c.Bytes), length), c.Status) << c.Bytes;
        if (c.Status == TRtuLengthStatus::Known) {
            EXPECT_EQ(length, c.Length) << c.Bytes;
        }
    }
}

class RtuTcpGatewayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server comes first because the gateway is started with its port. The gateway itself
        // asks for port 0, a free one chosen by the system, which the tests read back with
        // BoundPort.
        Server.Start();
        Gateway.Start(0, Server.Port());
        ASSERT_TRUE(Gateway.Active());
    }

    TModbusTestServer Server;
    TRtuTcpGateway Gateway;
};

TEST_F(RtuTcpGatewayTest, FramesInOneSendOrSplitAreRelayedOneByOneWithFreshCrcs)
{
    TLoopbackClient master(Gateway.BoundPort());
    const TBytes readTwo = WithCrc(Hex("01 03 0005 0002"));
    const TBytes writeTwo = WithCrc(Hex("01 10 0000 0002 04 1234 5678"));
    TBytes both = readTwo;
    both.insert(both.end(), writeTwo.begin(), writeTwo.end());
    ASSERT_TRUE(master.Send(both));
    // The test server answers each register with 1000 hex plus its address, so addresses 5 and 6
    // give 1005 and 1006.
    EXPECT_EQ(HexText(master.Receive(9)), HexText(WithCrc(Hex("01 03 04 1005 1006"))));
    // The test server answers function 16 with exception 1.
    EXPECT_EQ(HexText(master.Receive(5)), HexText(WithCrc(Hex("01 90 01"))));
    ASSERT_TRUE(Server.WaitForRequests(2));
    // The CRC is gone and a TCP header stands in front: transaction 1, protocol 0 and length 6,
    // which counts the unit and the five bytes after it. The next request gets transaction 2.
    EXPECT_EQ(HexText(Server.Requests()[0]), "000100000006010300050002");
    EXPECT_EQ(HexText(Server.Requests()[1]), "00020000000B0110000000020412345678");

    ASSERT_TRUE(master.Send(std::span(readTwo).first(3)));
    ASSERT_TRUE(Server.WaitForRequests(2));
    ASSERT_TRUE(master.Send(std::span(readTwo).subspan(3)));
    EXPECT_EQ(HexText(master.Receive(9)), HexText(WithCrc(Hex("01 03 04 1005 1006"))));
    // One more than before: the two parts were joined into a single request.
    EXPECT_EQ(Server.Requests().size(), 3u);
}

TEST_F(RtuTcpGatewayTest, ABadCrcDropsWhatCameWithItAndTheNextRequestIsServed)
{
    TLoopbackClient master(Gateway.BoundPort());
    TBytes bad = WithCrc(Hex("01 03 0005 0002"));
    bad.back() ^= 0xFF;
    const TBytes good = WithCrc(Hex("01 03 0000 0001"));
    TBytes stream = bad;
    stream.insert(stream.end(), good.begin(), good.end());
    // Both frames go in one send, so the good one is dropped together with the bad one; only the
    // copy sent after the pause reaches the server.
    ASSERT_TRUE(master.Send(stream));
    EXPECT_TRUE(master.Receive(1, 500ms).empty());
    ASSERT_TRUE(master.Send(good));
    EXPECT_EQ(HexText(master.Receive(7)), HexText(WithCrc(Hex("01 03 02 1000"))));
    EXPECT_EQ(Server.Requests().size(), 1u);
}

TEST_F(RtuTcpGatewayTest, ARequestForAServerThatIsGoneGetsNoAnswerAndTheStopEndsTheConnection)
{
    Server.Stop();
    TLoopbackClient master(Gateway.BoundPort());
    ASSERT_TRUE(master.Send(WithCrc(Hex("01 03 0000 0001"))));
    EXPECT_TRUE(master.Receive(1, 500ms).empty());
    // The master's connection is still open after its unanswered request, so it is the stop that
    // has to close it.
    Gateway.Stop();
    EXPECT_FALSE(Gateway.Active());
    EXPECT_TRUE(master.WaitClosed(5s));
}
