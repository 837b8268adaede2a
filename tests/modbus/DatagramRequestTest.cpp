// Modbus over UDP: which datagrams are requests, and the datagram server on loopback beside
// the TCP server of the same port number.
#include "modbus/server/DatagramRequest.h"
#include "common/net/UdpServer.h"
#include "modbus/ModbusTestSupport.h"
#include "support/DatagramClient.h"
#include "support/LoopbackClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

TEST(DatagramRequest, OnlyOneWholeFrameIsARequest)
{
    const std::vector<std::pair<const char*, bool>> cases {
        { "0001 0000 0006 01 03 0000 0001", true },
        { "0001 0000 0002 01 07", true },
        { "0001 0000 0006 01 03 0000 00", false }, // short by a byte
        { "0001 0000 0006 01 03 0000 0001 00", false }, // a byte over
        { "0001 0000 0006 01 03 0000 0001 0001 0000 0006 01 03 0000 0001", false }, // two frames
        { "0001 0000 0001 01", false }, // length below the unit and function code
        { "0001 0000 00", false },
    };
    for (const auto& [datagram, whole] : cases)
        EXPECT_EQ(IsWholeFrame(Hex(datagram)), whole) << datagram;
}

// A datagram client that speaks hex.
class THexDatagrams {
public:
    explicit THexDatagrams(uint16_t Port)
        : Client(Port)
    {
    }
    void Send(std::string_view Text) { ASSERT_TRUE(Client.Send(Hex(Text))); }
    /// The next datagram as hex; "" when none came within Limit.
    std::string Receive(std::chrono::milliseconds Limit = 5s) { return HexText(Client.Receive(Limit)); }

private:
    TDatagramClient Client;
};

// The TCP server and the datagram server on one port number; reads of register 50 by
// datagram wait until Release.
class UdpBesideTcpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Server.SetDefaultPort(0);
        Server.SetOptions({ .UnitID = 1 });
        Server.SetOnReadHoldingRegisters([this](TConnection& Sender, int32_t RegNr, int32_t Count,
                                             TModRegisterData& Data, const TModBusRequestBuffer&) {
            // A datagram's sender has no TCP ends.
            if (RegNr == 50 && !Sender.Endpoints()) {
                std::unique_lock lock(Lock);
                Held = true;
                Changed.notify_all();
                Changed.wait_for(lock, 10s, [this] { return Released; });
            }
            for (int32_t i = 0; i < Count; ++i)
                Data[i] = static_cast<uint16_t>(RegNr + i);
        });
        Server.SetActive(true);
        Udp.Start(Server.BoundPort());
    }
    void TearDown() override { Release(); }

    void Release()
    {
        std::lock_guard lock(Lock);
        Released = true;
        Changed.notify_all();
    }

    std::mutex Lock;
    std::condition_variable Changed;
    bool Held = false;
    bool Released = false;
    TModBusServer Server;
    TUdpServer Udp { [this](std::span<const uint8_t> Datagram, TConnection& Sender) {
        ServeDatagram(Server, Datagram, Sender);
    } };
};

TEST_F(UdpBesideTcpTest, EachDatagramIsAnsweredToItsSenderOnTheTcpPortsNumber)
{
    EXPECT_EQ(Udp.BoundPort(), Server.BoundPort());
    THexDatagrams first(Udp.BoundPort());
    THexDatagrams second(Udp.BoundPort());
    first.Send("0001 0000 0006 01 03 0004 0002");
    second.Send("0002 0000 0006 01 03 0009 0001");
    EXPECT_EQ(first.Receive(), "00010000000701030400050006");
    EXPECT_EQ(second.Receive(), "000200000005010302000A");
    // Another unit's request is refused as over TCP.
    first.Send("0003 0000 0006 07 03 0000 0001");
    EXPECT_EQ(first.Receive(), "000300000003078304");
}

TEST_F(UdpBesideTcpTest, ADatagramThatIsNoWholeFrameGetsNoAnswer)
{
    THexDatagrams client(Udp.BoundPort());
    client.Send("0001 0000 0006 01 03 0000");
    client.Send("0002 0000 0006 01 03 0000 0001 FF");
    client.Send("0003 0000 0006 01 03 0000 0001");
    // The first answer to come is the whole frame's.
    EXPECT_EQ(client.Receive(), "0003000000050103020001");
    EXPECT_EQ(client.Receive(200ms), "");
}

TEST_F(UdpBesideTcpTest, ADatagramThatWaitsHoldsUpNoTcpMaster)
{
    THexDatagrams datagrams(Udp.BoundPort());
    datagrams.Send("0001 0000 0006 01 03 0031 0001");
    {
        std::unique_lock lock(Lock);
        ASSERT_TRUE(Changed.wait_for(lock, 5s, [this] { return Held; }));
    }
    TLoopbackClient tcp(Server.BoundPort());
    ASSERT_TRUE(tcp.Send(Hex("0009 0000 0006 01 03 0031 0001")));
    EXPECT_EQ(HexText(tcp.Receive(11)), "0009000000050103020032");
    Release();
    EXPECT_EQ(datagrams.Receive(), "0001000000050103020032");
}

TEST(UdpServer, StopEndsAHeldBackAnswersWaitAtOnce)
{
    std::mutex lock;
    std::condition_variable changed;
    bool waiting = false;
    std::atomic<bool> closed { false };
    TUdpServer udp([&](std::span<const uint8_t>, TConnection& Sender) {
        {
            std::lock_guard hold(lock);
            waiting = true;
        }
        changed.notify_all();
        closed = Sender.WaitClosed(60s);
    });
    udp.Start(0);
    THexDatagrams client(udp.BoundPort());
    client.Send("00");
    {
        std::unique_lock hold(lock);
        ASSERT_TRUE(changed.wait_for(hold, 5s, [&] { return waiting; }));
    }
    const auto start = std::chrono::steady_clock::now();
    udp.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(udp.Active());
}

TEST(UdpServer, StopServesTheCallersWorkWhileAnEventWaitsForIt)
{
    // The event waits for work that only the stopping thread does, as a log line waits for
    // the main thread.
    std::atomic<bool> entered { false };
    std::atomic<bool> served { false };
    TUdpServer udp([&](std::span<const uint8_t>, TConnection&) {
        entered = true;
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!served && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
    });
    udp.Start(0);
    TDatagramClient client(udp.BoundPort());
    ASSERT_TRUE(client.Send(Hex("00")));
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!entered && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(entered);
    int calls = 0;
    const auto start = std::chrono::steady_clock::now();
    udp.Stop([&] {
        ++calls;
        served = true;
    });
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_GE(calls, 1);
}

} // namespace
