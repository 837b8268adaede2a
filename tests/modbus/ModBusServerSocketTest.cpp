// The Modbus server over loopback sockets: framing of the stream, and one connection's
// trouble never reaching the others.
#include "common/base/Translation.h"
#include "modbus/ModbusTestSupport.h"
#include "modbus/server/ModBusServer.h"
#include "support/LoopbackClient.h"
#include "support/TestCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

// A read of Count holding registers from Address, with transaction id Tid.
std::vector<uint8_t> ReadRequest(uint16_t Tid, uint16_t Address, uint16_t Count)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04X 0000 0006 01 03 %04X %04X", Tid, Address, Count);
    return Hex(text);
}

// Its reply, from a server that answers RegNr + i.
std::vector<uint8_t> ReadReply(uint16_t Tid, uint16_t Address, uint16_t Count)
{
    std::vector<uint8_t> reply = Hex("0000 0000 0000 01 03 00");
    PutWord(reply, TransactionIDOffset, Tid);
    PutWord(reply, RecLengthOffset, static_cast<uint16_t>(3 + 2 * Count));
    reply[ReplyByteCountOffset] = static_cast<uint8_t>(2 * Count);
    for (uint16_t i = 0; i < Count; ++i) {
        reply.push_back(static_cast<uint8_t>((Address + 1 + i) >> 8));
        reply.push_back(static_cast<uint8_t>(Address + 1 + i));
    }
    return reply;
}

// Sends a read and checks its answer.
void ExpectServed(TLoopbackClient& Client, uint16_t Tid, uint16_t Address = 0, uint16_t Count = 3)
{
    ASSERT_TRUE(Client.Send(ReadRequest(Tid, Address, Count)));
    const auto expected = ReadReply(Tid, Address, Count);
    EXPECT_EQ(HexText(Client.Receive(expected.size())), HexText(expected));
}

} // namespace

class ModBusServerSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Server.SetDefaultPort(0);
        Server.SetOnReadHoldingRegisters(
            [](TConnection&, int32_t RegNr, int32_t Count, TModRegisterData& Data, const TModBusRequestBuffer&) {
                if (RegNr == 666) // the stored text of register 666 does not convert
                    throw std::runtime_error("bad stored text");
                for (int32_t i = 0; i < Count; ++i)
                    Data[i] = static_cast<uint16_t>(RegNr + i);
            });
        Server.SetOnDisconnect([this](TConnection&) { Disconnects.Add(); });
        Server.SetActive(true);
    }

    uint16_t Port() const { return Server.BoundPort(); }

    // Activates the server again, with a frame limit short enough to pass in a test.
    void RestartWithFrameTimeLimit(std::chrono::seconds Limit)
    {
        Server.SetActive(false);
        Server.SetFrameTimeLimit(Limit);
        Server.SetActive(true);
    }

    TTestCounter Disconnects; // outlives the server, whose threads count on it to the end
    TModBusServer Server;
};

TEST_F(ModBusServerSocketTest, PipelinedRequestsAreAnsweredInOrder)
{
    TLoopbackClient client(Port());
    std::vector<uint8_t> stream, expected;
    for (uint16_t tid = 1; tid <= 50; ++tid) {
        const auto request = ReadRequest(tid, tid, tid % 7);
        const auto reply = ReadReply(tid, tid, tid % 7);
        stream.insert(stream.end(), request.begin(), request.end());
        expected.insert(expected.end(), reply.begin(), reply.end());
    }
    ASSERT_TRUE(client.Send(stream));
    EXPECT_EQ(HexText(client.Receive(expected.size())), HexText(expected));
}

// The answers of one read go out together; a frame of that read that ends the connection
// must still let the answers before it out first.
TEST_F(ModBusServerSocketTest, AnswersBeforeAFrameThatEndsTheConnectionStillGoOut)
{
    for (const char* tail : { "0003 0000 0000 01", "0003 0000 0006 01 03 0299 0001" }) { // bad length, failing handler
        TLoopbackClient client(Port());
        std::vector<uint8_t> stream = ReadRequest(1, 0, 3);
        const auto second = ReadRequest(2, 10, 2);
        stream.insert(stream.end(), second.begin(), second.end());
        const auto last = Hex(tail);
        stream.insert(stream.end(), last.begin(), last.end());
        ASSERT_TRUE(client.Send(stream));
        std::vector<uint8_t> expected = ReadReply(1, 0, 3);
        const auto secondReply = ReadReply(2, 10, 2);
        expected.insert(expected.end(), secondReply.begin(), secondReply.end());
        EXPECT_EQ(HexText(client.Receive(expected.size())), HexText(expected)) << tail;
        EXPECT_TRUE(client.WaitClosed()) << tail;
    }
}

TEST_F(ModBusServerSocketTest, SplitRequestIsAnsweredOnce)
{
    TLoopbackClient client(Port());
    const auto request = ReadRequest(7, 10, 2);
    ASSERT_TRUE(client.Send(std::span(request).first(9)));
    // The head alone is not a request: nothing comes back for it.
    EXPECT_TRUE(client.Receive(1, 200ms).empty());
    ASSERT_TRUE(client.Send(std::span(request).subspan(9)));
    const auto reply = ReadReply(7, 10, 2);
    EXPECT_EQ(HexText(client.Receive(reply.size())), HexText(reply));
    // The next answer is that of the next request: no reply was made of a piece.
    ExpectServed(client, 8);
}

TEST_F(ModBusServerSocketTest, RequestSentByteByByteIsAnsweredOnce)
{
    TLoopbackClient client(Port());
    for (const uint8_t byte : ReadRequest(9, 0, 1))
        ASSERT_TRUE(client.Send(std::span(&byte, 1)));
    const auto reply = ReadReply(9, 0, 1);
    EXPECT_EQ(HexText(client.Receive(reply.size())), HexText(reply));
    ExpectServed(client, 10);
}

TEST_F(ModBusServerSocketTest, BadLengthClosesOnlyThatConnection)
{
    TLoopbackClient other(Port());
    for (const char* header : { "0001 0000 0000 01", "0001 0000 0001 01", "0001 0000 0108 01", "0001 0000 FFFF 01" }) {
        TLoopbackClient broken(Port());
        ASSERT_TRUE(broken.Send(Hex(header)));
        EXPECT_TRUE(broken.WaitClosed()) << header;
        ExpectServed(other, 1);
    }
}

TEST_F(ModBusServerSocketTest, HandlerErrorClosesOnlyThatConnection)
{
    TLoopbackClient failing(Port());
    TLoopbackClient other(Port());
    ASSERT_TRUE(failing.Send(ReadRequest(1, 665, 1)));
    EXPECT_TRUE(failing.Receive(1).empty());
    EXPECT_TRUE(failing.WaitClosed());
    ExpectServed(other, 2);
}

TEST_F(ModBusServerSocketTest, PeerResettingMidReplyLeavesTheOthersServed)
{
    TLoopbackClient other(Port());
    {
        TLoopbackClient resetting(Port(), "127.0.0.1", 4096);
        std::vector<uint8_t> flood;
        for (uint16_t tid = 0; tid < 2000; ++tid) {
            const auto request = ReadRequest(tid, 0, 125);
            flood.insert(flood.end(), request.begin(), request.end());
        }
        EXPECT_GT(resetting.SendSome(flood), 0u);
        resetting.Reset();
    }
    EXPECT_TRUE(Disconnects.WaitFor(1)); // its thread ended on the failed write
    ExpectServed(other, 1);
    ExpectServed(other, 2);
}

TEST_F(ModBusServerSocketTest, PeerThatNeverReadsDoesNotHoldUpTheOthers)
{
    TLoopbackClient silent(Port(), "127.0.0.1", 4096);
    std::vector<uint8_t> flood;
    for (uint16_t tid = 0; tid < 20000; ++tid) {
        const auto request = ReadRequest(tid, 0, 125);
        flood.insert(flood.end(), request.begin(), request.end());
    }
    // Its replies pile up until the server's writes to it block.
    size_t taken = 0;
    for (size_t n; taken < flood.size() && (n = silent.SendSome(std::span(flood).subspan(taken))) > 0;)
        taken += n;
    EXPECT_GT(taken, 0u);
    TLoopbackClient other(Port());
    for (uint16_t tid = 1; tid <= 20; ++tid)
        ExpectServed(other, tid);
}

TEST_F(ModBusServerSocketTest, PauseClosesConnectionsUntilLifted)
{
    // Served before the other, so its thread waits for the peer by the time of the pause.
    TLoopbackClient idle(Port());
    ExpectServed(idle, 1);
    TLoopbackClient before(Port());
    ExpectServed(before, 1);
    Server.SetPause(true);
    EXPECT_TRUE(idle.WaitClosed());
    EXPECT_TRUE(before.WaitClosed());
    TLoopbackClient during(Port());
    ASSERT_TRUE(during.Send(ReadRequest(2, 0, 1)));
    EXPECT_TRUE(during.WaitClosed());
    Server.SetPause(false);
    TLoopbackClient after(Port());
    ExpectServed(after, 3);
}

TEST_F(ModBusServerSocketTest, ThousandConnectionsAreServedAndClosedAtDeactivation)
{
    constexpr int Clients = 1000;
    std::vector<std::unique_ptr<TLoopbackClient>> clients;
    for (int i = 0; i < Clients; ++i)
        clients.push_back(std::make_unique<TLoopbackClient>(Port()));
    for (int i = 0; i < Clients; ++i)
        ASSERT_TRUE(clients[i]->Send(ReadRequest(static_cast<uint16_t>(i), static_cast<uint16_t>(i % 500), 2)));
    for (int i = 0; i < Clients; ++i) {
        const auto reply = ReadReply(static_cast<uint16_t>(i), static_cast<uint16_t>(i % 500), 2);
        ASSERT_EQ(HexText(clients[i]->Receive(reply.size())), HexText(reply)) << "client " << i;
    }
    EXPECT_EQ(Server.ConnectionCount(), static_cast<size_t>(Clients));
    Server.SetActive(false);
    EXPECT_EQ(Server.ConnectionCount(), 0u); // every thread ended within the wait
    for (auto& client : clients)
        EXPECT_TRUE(client->WaitClosed());
}

// A master that begins a frame and trickles the rest is cut off once the limit has passed
// since its first byte; a master idle for longer than that keeps its connection.
TEST_F(ModBusServerSocketTest, FrameNotCompleteInTimeClosesOnlyThatConnection)
{
    RestartWithFrameTimeLimit(1s);
    TLoopbackClient idle(Port());
    ExpectServed(idle, 1);
    TLoopbackClient slow(Port());
    const auto request = ReadRequest(2, 0, 1);
    const auto begun = std::chrono::steady_clock::now();
    bool closed = false;
    // Sent whole, the frame would take 3.6 s.
    for (size_t i = 0; i < request.size() && !closed; ++i)
        closed = !slow.Send(std::span(request).subspan(i, 1)) || slow.WaitClosed(300ms);
    EXPECT_TRUE(closed);
    EXPECT_GE(std::chrono::steady_clock::now() - begun, 1s);
    ExpectServed(idle, 3);
}

// Each frame comes in two pieces, the head of the next riding with the tail of the one
// before, so bytes of some frame are always pending: each frame still gets the whole limit.
TEST_F(ModBusServerSocketTest, EveryFrameGetsTheWholeFrameTimeLimit)
{
    RestartWithFrameTimeLimit(1s);
    TLoopbackClient client(Port());
    constexpr uint16_t Frames = 8;
    constexpr size_t Head = 5;
    const auto first = ReadRequest(1, 1, 1);
    ASSERT_TRUE(client.Send(std::span(first).first(Head)));
    for (uint16_t tid = 1; tid <= Frames; ++tid) {
        // Nothing answers a head; the wait spaces the pieces 300 ms apart.
        EXPECT_TRUE(client.Receive(1, 300ms).empty()) << tid;
        std::vector<uint8_t> piece = ReadRequest(tid, tid, 1);
        piece.erase(piece.begin(), piece.begin() + Head);
        if (tid < Frames) {
            const auto next = ReadRequest(tid + 1, tid + 1, 1);
            piece.insert(piece.end(), next.begin(), next.begin() + Head);
        }
        ASSERT_TRUE(client.Send(piece)) << tid;
        const auto reply = ReadReply(tid, tid, 1);
        ASSERT_EQ(HexText(client.Receive(reply.size())), HexText(reply)) << tid;
    }
}

// A connection keeps the events it has seen until they change: a handler set or cleared
// between two requests must answer the second one, also on a connection already open.
TEST_F(ModBusServerSocketTest, EventChangedBetweenRequestsAnswersTheNextOne)
{
    TLoopbackClient client(Port());
    ExpectServed(client, 1);
    Server.SetOnReadHoldingRegisters(
        [](TConnection&, int32_t, int32_t Count, TModRegisterData& Data, const TModBusRequestBuffer&) {
            std::fill_n(Data.begin(), Count, uint16_t { 0xBEEF });
        });
    ASSERT_TRUE(client.Send(ReadRequest(2, 0, 2)));
    EXPECT_EQ(HexText(client.Receive(9 + 4)), HexText(Hex("0002 0000 0007 01 03 04 BEEF BEEF")));
    Server.SetOnReadHoldingRegisters(nullptr);
    ASSERT_TRUE(client.Send(ReadRequest(3, 0, 2)));
    EXPECT_EQ(HexText(client.Receive(9 + 4)), HexText(Hex("0003 0000 0007 01 03 04 0000 0000")));
}

// A write is stored before its echo leaves: a master that reads on another connection as
// soon as it has the echo finds the new value, however slowly the store runs.
TEST(ModBusServerWriteOrder, ReadOnAnotherConnectionAfterTheEchoSeesTheWrite)
{
    std::mutex mutex;
    uint16_t storedRegister = 0;
    bool storedCoil = false;
    TModBusServer server;
    server.SetDefaultPort(0);
    // The hook that slows every store, so an echo sent first would be read before it.
    const auto slowStore = [] { std::this_thread::sleep_for(2ms); };
    server.SetOnWriteRegisters(
        [&](TConnection&, int32_t, int32_t, const TModRegisterData& Data, const TModBusRequestBuffer&) {
            slowStore();
            std::lock_guard lock(mutex);
            storedRegister = Data[0];
        });
    server.SetOnWriteCoils([&](TConnection&, int32_t, int32_t, const TModCoilData& Data, const TModBusRequestBuffer&) {
        slowStore();
        std::lock_guard lock(mutex);
        storedCoil = Data[0];
    });
    server.SetOnReadHoldingRegisters(
        [&](TConnection&, int32_t, int32_t, TModRegisterData& Data, const TModBusRequestBuffer&) {
            std::lock_guard lock(mutex);
            Data[0] = storedRegister;
        });
    server.SetOnReadCoils([&](TConnection&, int32_t, int32_t, TModCoilData& Data, const TModBusRequestBuffer&) {
        std::lock_guard lock(mutex);
        Data[0] = storedCoil;
    });
    server.SetActive(true);
    TLoopbackClient writer(server.BoundPort());
    TLoopbackClient reader(server.BoundPort());
    const auto exchange = [](TLoopbackClient& Client, const std::string& Request, const std::string& Reply) {
        ASSERT_TRUE(Client.Send(Hex(Request)));
        ASSERT_EQ(HexText(Client.Receive(Hex(Reply).size())), HexText(Hex(Reply))) << Request;
    };
    // Each round writes a register, reads it on the other connection, then the same for a coil.
    for (unsigned i = 1; i <= 100 && !::testing::Test::HasFatalFailure(); ++i) {
        const std::string writeRegister = Format("%04X 0000 0006 01 06 0000 %04X", i, i);
        exchange(writer, writeRegister, writeRegister);
        exchange(reader, Format("%04X 0000 0006 01 03 0000 0001", i), Format("%04X 0000 0005 01 03 02 %04X", i, i));
        const bool on = i % 2 != 0;
        const std::string writeCoil = Format("%04X 0000 0006 01 05 0000 %s", i, on ? "FF00" : "0000");
        exchange(writer, writeCoil, writeCoil);
        exchange(reader, Format("%04X 0000 0006 01 01 0000 0001", i),
            Format("%04X 0000 0004 01 01 01 %s", i, on ? "01" : "00"));
    }
}

TEST_F(ModBusServerSocketTest, CloseEveryNthAnswersThatManyRequestsOfEachConnectionThenHangsUp)
{
    Server.SetActive(false);
    Server.SetOptions({ .Faults = { .CloseEveryNth = 3 } });
    Server.SetActive(true);
    for (int round = 0; round < 2; ++round) {
        TLoopbackClient client(Port());
        for (uint16_t tid = 1; tid <= 3; ++tid)
            ExpectServed(client, tid);
        EXPECT_TRUE(client.WaitClosed(5s));
    }
    EXPECT_EQ(Server.FaultCounts().Closes, 2u);
}

// A delayed answer sleeps on its own connection's thread: the stop wakes it, the others go on.
TEST_F(ModBusServerSocketTest, ADelayedAnswerHoldsUpNeitherOtherConnectionsNorTheStop)
{
    TTestCounter reads;
    Server.SetActive(false);
    Server.SetOptions({ .Faults = { .DelayMs = 60000 } });
    Server.SetOnReadHoldingRegisters(
        [&](TConnection&, int32_t, int32_t, TModRegisterData&, const TModBusRequestBuffer&) { reads.Add(); });
    Server.SetActive(true);
    TLoopbackClient first(Port());
    TLoopbackClient second(Port());
    ASSERT_TRUE(first.Send(ReadRequest(1, 0, 1)));
    ASSERT_TRUE(second.Send(ReadRequest(2, 0, 1)));
    // Both connections reached their handlers although neither has been answered.
    ASSERT_TRUE(reads.WaitFor(2, 5s));
    const auto stopping = std::chrono::steady_clock::now();
    Server.SetActive(false);
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, 5s);
    EXPECT_TRUE(first.Receive(1).empty());
    EXPECT_TRUE(second.Receive(1).empty());
}

TEST_F(ModBusServerSocketTest, RequestsOfParallelMastersAreCountedAndTheLastMasterIsKept)
{
    EXPECT_EQ(Server.RequestCount(), 0u);
    EXPECT_EQ(Server.LastMaster(), "");
    std::vector<std::thread> masters;
    for (int m = 0; m < 4; ++m)
        masters.emplace_back([this] {
            TLoopbackClient client(Port());
            for (uint16_t tid = 1; tid <= 25; ++tid)
                ExpectServed(client, tid);
        });
    // Read while they run, as a status line does.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (Server.RequestCount() < 100 && std::chrono::steady_clock::now() < deadline)
        EXPECT_TRUE(Server.LastMaster().empty() || Server.LastMaster() == "127.0.0.1");
    for (auto& master : masters)
        master.join();
    EXPECT_EQ(Server.RequestCount(), 100u);
    EXPECT_EQ(Server.LastMaster(), "127.0.0.1");
    if (!HasIPv6Loopback())
        return;
    TLoopbackClient other(Port(), "::1");
    ExpectServed(other, 1);
    EXPECT_EQ(Server.LastMaster(), "::1");
    EXPECT_EQ(Server.RequestCount(), 101u);
}
