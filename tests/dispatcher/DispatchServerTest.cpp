#include "dispatcher/core/DispatchServer.h"

#include "DispatchTestSupport.h"
#include "support/FreePort.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace DispatchTest;
using namespace std::chrono_literals;

// A row's port is the redirect port plus the row's index. From 65534, rows 0 and 1 get 65534 and
// 65535, and row 2 would need 65536.
TEST(CheckRowPortTest, RowsWithoutAUsablePort)
{
    const TDispatcherSettings settings { 5020, 65534, false };
    EXPECT_EQ(CheckRowPort(settings, 0), TRowPortCheck::Usable);
    EXPECT_EQ(CheckRowPort(settings, 1), TRowPortCheck::Usable);
    EXPECT_EQ(CheckRowPort(settings, 2), TRowPortCheck::OutOfRange);
    EXPECT_EQ(CheckRowPort({ 5020, 5018, false }, 2), TRowPortCheck::DispatcherPort);
    // A negative base is not refused as such, only the sum counts: -1 + 1 = 0 is no usable port,
    // while -1 + 2 = 1 is.
    EXPECT_EQ(CheckRowPort({ 5020, -1, false }, 1), TRowPortCheck::OutOfRange);
    EXPECT_EQ(CheckRowPort({ 5020, -1, false }, 2), TRowPortCheck::Usable);
}

// A dispatch server on a port of the system's choosing in front of the rows it is given.
class DispatchServerTest : public ::testing::Test {
protected:
    THeadlessMainThread MainThread;
    TEventLog EventLog { "start" };
    TDispatcherSettings Settings { 0, 0, false };
    TUnitTable Table;
    TDispatchFrm Dispatch { MainThread, EventLog, Settings, Table };
    std::vector<std::string> Lines;

    DispatchServerTest()
    {
        Dispatch.DrainRound = 10ms;
        // Two workers, each with one connection to each emulator, as the tests count them.
        Dispatch.FrontWorkers = 2;
        Dispatch.EmulatorLinks = 1;
        EventLog.OnLineAdded = [this](const std::string& Line) { Lines.push_back(Line); };
    }
    ~DispatchServerTest() override { Dispatch.StopDispatcher(); }

    /// Rows with Units in this order, their emulators at Emulators' ports.
    void Start(const std::vector<std::optional<int32_t>>& Units, const TEmulators& Emulators)
    {
        // Row i is given port Base + i after the table has been sorted by unit. Units therefore
        // has to be in ascending order for row i to meet Servers[i].
        Settings.RedirectIPPort = Emulators.Base;
        std::vector<TUnitRow> rows;
        for (const auto& unit : Units)
            rows.push_back({ unit, "e.RSIM" });
        Table.Load(rows);
        Dispatch.StartDispatcher();
        ASSERT_TRUE(Dispatch.Active());
    }

    // Lines reach the vector only when the main thread's work is run, so sleeping would not bring
    // them. More than Count may arrive in one go.
    bool PumpUntilLines(size_t Count)
    {
        return PumpUntil(MainThread, [&] { return Lines.size() >= Count; });
    }
};

TEST_F(DispatchServerTest, FindEmulatorClientTakesTheLastRowOfTheUnit)
{
    EXPECT_EQ(Dispatch.FindEmulatorClient(1), nullptr);
    Settings.RedirectIPPort = 40000;
    // Ports follow the sorted position, not the load order: unit 1 is second here but ends up at
    // index 2, which gives 40002.
    Table.Load({ { std::nullopt, "" }, { 1, "" }, { 2, "" }, { 2, "" }, { 256, "" }, { -1, "" }, { 300, "" } });
    Dispatch.StartDispatcher();
    ASSERT_NE(Dispatch.EmulatorClients(), nullptr);
    const auto port = [&](uint8_t Unit) {
        const TEmulatorClient* client = Dispatch.FindEmulatorClient(Unit);
        return client ? int { client->Port } : 0;
    };
    // Sorted: empty, -1, 1, 2, 2, 256, 300.
    EXPECT_EQ(port(0), 40000); // the empty unit counts as 0; 256 does not
    EXPECT_EQ(port(1), 40002);
    EXPECT_EQ(port(2), 40004);
    // Cut to eight bits, -1 would be 255, 300 would be 44 and 256 would be 0, so the lookup has to
    // compare the full values.
    EXPECT_EQ(port(255), 0); // -1 never matches
    EXPECT_EQ(port(44), 0); // nor does 300
    EXPECT_EQ(Dispatch.EmulatorClients()->size(), 7u);
    Dispatch.StopDispatcher();
    EXPECT_EQ(Dispatch.FindEmulatorClient(1), nullptr);
    EXPECT_EQ(Dispatch.EmulatorClients(), nullptr);
}

TEST_F(DispatchServerTest, RowsWithoutAPortGetNoClient)
{
    Settings.RedirectIPPort = 65534;
    Table.Load({ { 1, "" }, { 2, "" }, { 3, "" }, { 4, "" } });
    Dispatch.StartDispatcher();
    ASSERT_EQ(Dispatch.EmulatorClients()->size(), 2u);
    EXPECT_EQ(Dispatch.FindEmulatorClient(3), nullptr);
    Dispatch.StopDispatcher();

    // A row whose port is the front port would route the dispatcher to itself.
    Settings.TcpIpPort = FreePort();
    Settings.RedirectIPPort = Settings.TcpIpPort - 1;
    Dispatch.StartDispatcher();
    ASSERT_TRUE(Dispatch.Active());
    EXPECT_EQ(Dispatch.EmulatorClients()->size(), 3u);
    EXPECT_EQ(Dispatch.FindEmulatorClient(2), nullptr);
}

TEST_F(DispatchServerTest, StartWithTheTableClosedLeavesTheServerOff)
{
    Dispatch.StartDispatcher();
    EXPECT_FALSE(Dispatch.Active());
    EXPECT_EQ(Dispatch.EmulatorClients(), nullptr);
}

TEST_F(DispatchServerTest, RoutesByUnitToTheLaterRowAndRelaysUnchanged)
{
    TEmulators emulators({ true, true, true });
    // Servers 0, 1 and 2 stand behind units 1, 2 and 2. Each puts its index in the fourth byte of
    // the answer's body, which shows who answered.
    Start({ 1, 2, 2 }, emulators);
    TLoopbackClient client(Dispatch.BoundPort());
    const TBytes request1 = ReadRequest(0x1234, 1);
    ASSERT_TRUE(client.Send(request1));
    EXPECT_EQ(ReceiveFrame(client), Mbap(0x1234, { 1, 3, 2, 0, 0 }));
    ASSERT_TRUE(client.Send(ReadRequest(0x1235, 2)));
    EXPECT_EQ(ReceiveFrame(client), Mbap(0x1235, { 2, 3, 2, 2, 0 }));

    // Unchanged but for the transaction identifier, which is the dispatcher's own.
    const std::vector<TBytes> relayed = emulators.Servers[0]->Requests();
    ASSERT_EQ(relayed.size(), 1u);
    EXPECT_EQ(TBytes(relayed[0].begin() + 2, relayed[0].end()), TBytes(request1.begin() + 2, request1.end()));
    EXPECT_TRUE(emulators.Servers[1]->Requests().empty());
    EXPECT_EQ(emulators.Servers[2]->Requests().size(), 1u);
    // The emulator connections are kept: one each, however many requests.
    ASSERT_TRUE(client.Send(ReadRequest(0x1236, 1)));
    EXPECT_EQ(Tid(ReceiveFrame(client)), 0x1236);
    EXPECT_TRUE(emulators.Servers[0]->WaitForConnections(1));
    // While it is off, a connection thread does not wait for the main thread, so the answers above
    // arrived without pumping.
    EXPECT_TRUE(Lines.empty()); // "View request" is off
}

TEST_F(DispatchServerTest, UnknownUnitGetsNoAnswerAndTheNextRequestIs)
{
    TEmulators emulators({ true });
    Start({ 1 }, emulators);
    TLoopbackClient client(Dispatch.BoundPort());
    ASSERT_TRUE(client.Send(ReadRequest(1, 9)));
    ASSERT_TRUE(client.Send(ReadRequest(2, 1)));
    // One connection's requests are served in order: the first answer is the second request's.
    EXPECT_EQ(Tid(ReceiveFrame(client)), 2);
}

TEST_F(DispatchServerTest, ViewRequestLogsEveryStepOfARequest)
{
    TEmulators emulators({ true });
    Start({ 5 }, emulators);
    EventLog.SetViewRequest(true);
    TLoopbackClient client(Dispatch.BoundPort());
    ASSERT_TRUE(client.Send(ReadRequest(1, 7)));
    ASSERT_TRUE(client.Send(ReadRequest(2, 5)));
    // Pump before reading: the connection thread waits at each line until the main thread has
    // taken it, so calling ReceiveFrame first would run out of time. Unit 7 has no row and gives
    // one line, unit 5 gives six.
    ASSERT_TRUE(PumpUntilLines(7));
    EXPECT_EQ(Tid(ReceiveFrame(client)), 2);
    const std::string port = std::to_string(emulators.Base);
    EXPECT_EQ(Lines,
        (std::vector<std::string> {
            "[Unit 7] Request detected from 127.0.0.1",
            "[Unit 5] Request detected from 127.0.0.1",
            "[Unit 5] Emulator found",
            "[Unit 5] Emulator connected",
            "[Unit 5] Request sent to Emulator listening port " + port,
            "[Unit 5] Answer received from Emulator listening port " + port,
            "[Unit 5] Answer sent to 127.0.0.1",
        }));
}

TEST_F(DispatchServerTest, ServesIPv4AndIPv6MastersOnOnePort)
{
    TEmulators emulators({ true });
    Start({ 1 }, emulators);
    EventLog.SetViewRequest(true);
    TLoopbackClient v4(Dispatch.BoundPort());
    ASSERT_TRUE(v4.Send(ReadRequest(1, 1)));
    EXPECT_EQ(Tid(ReceiveFrame(v4)), 1);
    ASSERT_TRUE(PumpUntilLines(6));
    EXPECT_EQ(Lines.back(), "[Unit 1] Answer sent to 127.0.0.1"); // not ::ffff:127.0.0.1
    if (!HasIPv6Loopback())
        return;
    TLoopbackClient v6(Dispatch.BoundPort(), "::1");
    ASSERT_TRUE(v6.Send(ReadRequest(2, 1)));
    EXPECT_EQ(Tid(ReceiveFrame(v6)), 2);
    ASSERT_TRUE(PumpUntilLines(12));
    EXPECT_EQ(Lines.back(), "[Unit 1] Answer sent to ::1");
}

TEST_F(DispatchServerTest, RefusedConnectionsBeyondTheCapAreClosedWithOneLogLinePerBurst)
{
    TEmulators emulators({ true });
    Settings.Connections = { 2, TWhenFull::Refuse };
    Start({ 1 }, emulators);
    TLoopbackClient first(Dispatch.BoundPort());
    TLoopbackClient second(Dispatch.BoundPort());
    ASSERT_TRUE(first.Send(ReadRequest(1, 1)));
    ASSERT_TRUE(second.Send(ReadRequest(2, 1)));
    EXPECT_EQ(Tid(ReceiveFrame(first)), 1);
    EXPECT_EQ(Tid(ReceiveFrame(second)), 2);
    for (int i = 0; i < 2; ++i) {
        TLoopbackClient refused(Dispatch.BoundPort());
        EXPECT_TRUE(refused.WaitClosed()) << i;
    }
    ASSERT_TRUE(PumpUntilLines(1));
    MainThread.WaitAndProcess(20ms);
    EXPECT_EQ(
        Lines, std::vector<std::string> { "The server already holds 2 connections: new connections are refused" });
    // The two served go on.
    ASSERT_TRUE(first.Send(ReadRequest(3, 1)));
    EXPECT_EQ(Tid(ReceiveFrame(first)), 3);
}

TEST_F(DispatchServerTest, AtTheCapANewConnectionClosesTheOneIdleLongestNeverOneAtWork)
{
    TEmulators emulators({ true });
    Settings.Connections.MaxConnections = 3;
    Start({ 1 }, emulators);
    EXPECT_EQ(Dispatch.ConnectionCap(), 3u);
    // Connected first, but half a frame is under way.
    TLoopbackClient working(Dispatch.BoundPort());
    const TBytes request = ReadRequest(7, 1);
    ASSERT_TRUE(working.Send(std::span(request).first(3)));
    TLoopbackClient older(Dispatch.BoundPort());
    TLoopbackClient newer(Dispatch.BoundPort());
    for (auto [client, tid] : { std::pair { &older, 1 }, { &newer, 2 }, { &older, 3 } }) {
        ASSERT_TRUE(client->Send(ReadRequest(static_cast<uint16_t>(tid), 1)));
        ASSERT_EQ(Tid(ReceiveFrame(*client)), tid);
    }
    TLoopbackClient fresh(Dispatch.BoundPort());
    ASSERT_TRUE(fresh.Send(ReadRequest(4, 1)));
    EXPECT_EQ(Tid(ReceiveFrame(fresh)), 4);
    EXPECT_TRUE(newer.WaitClosed());
    ASSERT_TRUE(working.Send(std::span(request).subspan(3)));
    EXPECT_EQ(Tid(ReceiveFrame(working)), 7);
    ASSERT_TRUE(older.Send(ReadRequest(5, 1)));
    EXPECT_EQ(Tid(ReceiveFrame(older)), 5);
    ASSERT_TRUE(PumpUntilLines(1));
    EXPECT_EQ(Lines,
        std::vector<std::string> {
            "The server already holds 3 connections: for each new one the one idle longest is closed" });
}

TEST_F(DispatchServerTest, HalfFramesAreDroppedAtTheFrameTimeLimitWhileOtherMastersAreServed)
{
    TEmulators emulators({ true });
    Dispatch.FrameTimeLimit = 1s;
    Start({ 1 }, emulators);
    constexpr size_t Halves = 2000;
    std::vector<std::unique_ptr<TLoopbackClient>> halves;
    const uint8_t first = 0;
    for (size_t i = 0; i < Halves; ++i) {
        halves.push_back(std::make_unique<TLoopbackClient>(Dispatch.BoundPort()));
        ASSERT_TRUE(halves.back()->Send(std::span(&first, 1)));
    }
    const auto sent = std::chrono::steady_clock::now();
    TLoopbackClient master(Dispatch.BoundPort());
    // Served all along, one request every 100 ms, a frame of them in two pieces.
    for (uint16_t tid = 1; std::chrono::steady_clock::now() - sent < 1500ms; ++tid) {
        const TBytes request = ReadRequest(tid, 1);
        ASSERT_TRUE(master.Send(std::span(request).first(5)));
        std::this_thread::sleep_for(50ms);
        ASSERT_TRUE(master.Send(std::span(request).subspan(5)));
        ASSERT_EQ(Tid(ReceiveFrame(master)), tid);
        std::this_thread::sleep_for(50ms);
    }
    for (auto& half : halves)
        ASSERT_TRUE(half->WaitClosed(3s));
    // Not one before its time.
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 1s);
    EXPECT_EQ(Dispatch.ConnectionCount(), 1u);
}

TEST_F(DispatchServerTest, UnreachableEmulatorLogsThreeLinesAndAnswersNothing)
{
    TEmulators emulators({ false, true });
    Start({ 1, 2 }, emulators);
    EventLog.SetViewRequest(true);
    TLoopbackClient client(Dispatch.BoundPort());
    for (uint16_t tid = 1; tid <= 2; ++tid) {
        ASSERT_TRUE(client.Send(ReadRequest(tid, 1)));
        ASSERT_TRUE(PumpUntilLines(3 * tid));
        EXPECT_EQ(std::vector<std::string>(Lines.end() - 3, Lines.end()),
            (std::vector<std::string> { "[Unit 1] Request detected from 127.0.0.1", "[Unit 1] Emulator found",
                "[Unit 1] Emulator not connected" }));
    }
    ASSERT_TRUE(client.Send(ReadRequest(3, 2)));
    ASSERT_TRUE(PumpUntilLines(12));
    EXPECT_EQ(Tid(ReceiveFrame(client)), 3);
}

TEST_F(DispatchServerTest, AnswerInTwoPiecesIsRelayedWhole)
{
    TEmulators emulators({ true });
    // The seven-byte body comes 150 ms after the header, so the dispatcher has to read on until
    // the length field is satisfied before it relays anything.
    emulators.Servers[0]->SetResponder([](const TBytes& Request, size_t) {
        return TModbusTestServer::TAnswer { Mbap(Tid(Request), { 1, 3, 4, 1, 2, 3, 4 }), false, 150ms };
    });
    Start({ 1 }, emulators);
    TLoopbackClient client(Dispatch.BoundPort());
    for (uint16_t tid = 1; tid <= 2; ++tid) {
        ASSERT_TRUE(client.Send(ReadRequest(tid, 1)));
        EXPECT_EQ(ReceiveFrame(client), Mbap(tid, { 1, 3, 4, 1, 2, 3, 4 }));
    }
}

TEST_F(DispatchServerTest, RequestWithoutAnswerDoesNotPoisonTheNextExchange)
{
    TEmulators emulators({ true });
    // Function 0 gets no answer; request 1 gets its answer after the time limit.
    emulators.Servers[0]->SetResponder([](const TBytes& Request, size_t Index) {
        if (Request[7] == 0)
            return TModbusTestServer::TAnswer {};
        const auto late = Index == 1 ? TEmulatorClient::AnswerTimeout + 500ms : 0ms;
        return TModbusTestServer::TAnswer { Mbap(Tid(Request), { 1, 3, 2, 0, static_cast<uint8_t>(Index) }), false,
            late };
    });
    Start({ 1 }, emulators);
    EventLog.SetViewRequest(true);
    TLoopbackClient client(Dispatch.BoundPort());
    ASSERT_TRUE(client.Send(ReadRequest(1, 1, 0)));
    ASSERT_TRUE(client.Send(ReadRequest(2, 1)));
    // Both given up: four lines each once they are over.
    ASSERT_TRUE(PumpUntilLines(8));
    EXPECT_EQ(Lines.back(), "[Unit 1] Request sent to Emulator listening port " + std::to_string(emulators.Base));
    // Sent while the late answer is still to come, which must not pass for this one's.
    ASSERT_TRUE(client.Send(ReadRequest(3, 1)));
    EXPECT_EQ(ReceiveFrame(client), Mbap(3, { 1, 3, 2, 0, 2 }));
    ASSERT_TRUE(client.Send(ReadRequest(4, 1)));
    EXPECT_EQ(ReceiveFrame(client), Mbap(4, { 1, 3, 2, 0, 3 }));
}

TEST_F(DispatchServerTest, RestartedEmulatorIsReachedAgainAtTheNextRequest)
{
    TEmulators emulators({ true });
    Start({ 1 }, emulators);
    TLoopbackClient client(Dispatch.BoundPort());
    ASSERT_TRUE(client.Send(ReadRequest(1, 1)));
    EXPECT_EQ(Tid(ReceiveFrame(client)), 1);
    emulators.Servers[0]->Stop();
    emulators.Servers[0] = std::make_unique<TModbusTestServer>();
    emulators.Servers[0]->KeepEveryConnection();
    emulators.Servers[0]->Start(emulators.Base);
    ASSERT_TRUE(client.Send(ReadRequest(2, 1)));
    EXPECT_EQ(Tid(ReceiveFrame(client)), 2);
}

class BadFrontLengthTest : public DispatchServerTest, public ::testing::WithParamInterface<uint16_t> { };

TEST_P(BadFrontLengthTest, ClosesOnlyThatConnection)
{
    TEmulators emulators({ true });
    Start({ 1 }, emulators);
    TLoopbackClient bad(Dispatch.BoundPort());
    TLoopbackClient good(Dispatch.BoundPort());
    ASSERT_TRUE(good.Send(ReadRequest(6, 1)));
    EXPECT_EQ(Tid(ReceiveFrame(good)), 6);
    const uint16_t length = GetParam();
    // Six bytes follow the length field whatever it says. A length of 264 is stored as 1 and 8 and
    // announces far more than arrives, so the connection has to be closed on the header alone, not
    // after waiting for the rest.
    TBytes frame { 0, 1, 0, 0, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), 1, 3, 0, 0, 0, 1 };
    ASSERT_TRUE(bad.Send(frame));
    EXPECT_TRUE(bad.WaitClosed());
    ASSERT_TRUE(good.Send(ReadRequest(7, 1)));
    EXPECT_EQ(Tid(ReceiveFrame(good)), 7);
    // Nothing of the broken stream reached the emulator, and its connection was kept.
    EXPECT_EQ(emulators.Servers[0]->Requests().size(), 2u);
    EXPECT_FALSE(emulators.Servers[0]->WaitForConnections(2, 0ms));
}

// Length 1 (a unit identifier and no function code) is what the emulators refuse by
// closing the one connection that every master of the unit shares.
INSTANTIATE_TEST_SUITE_P(Lengths, BadFrontLengthTest, ::testing::Values(0, 1, 264, 0xFFFF));

TEST_F(DispatchServerTest, GluedAndCutFramesAreEachRelayed)
{
    TEmulators emulators({ true, true });
    Start({ 1, 2 }, emulators);
    TLoopbackClient client(Dispatch.BoundPort());
    TBytes glued = ReadRequest(1, 1);
    const TBytes second = ReadRequest(2, 2);
    glued.insert(glued.end(), second.begin(), second.end());
    const TBytes third = ReadRequest(3, 1);
    // Four bytes end before the length field at bytes 4 and 5, so the third frame's size is not
    // even known yet. In all 12 + 12 + 4 = 28 bytes go out.
    glued.insert(glued.end(), third.begin(), third.begin() + 4);
    ASSERT_TRUE(client.Send(glued));
    EXPECT_EQ(ReceiveFrame(client), Mbap(1, { 1, 3, 2, 0, 0 }));
    EXPECT_EQ(ReceiveFrame(client), Mbap(2, { 2, 3, 2, 1, 0 }));
    ASSERT_TRUE(client.Send(TBytes(third.begin() + 4, third.end())));
    EXPECT_EQ(ReceiveFrame(client), Mbap(3, { 1, 3, 2, 0, 0 }));
}

TEST_F(DispatchServerTest, BurstBeyondTheEmulatorLimitIsAnsweredWhole)
{
    TEmulators emulators({ true });
    Start({ 1 }, emulators);
    // More at once than the emulator may have under way: one master alone is slowed, not
    // turned away.
    constexpr uint16_t Count = 300;
    static_assert(Count > TDispatcherSettings {}.MaxEmulatorRequests);
    TLoopbackClient client(Dispatch.BoundPort());
    TBytes burst;
    for (uint16_t tid = 0; tid < Count; ++tid) {
        const TBytes request = ReadRequest(tid, 1);
        burst.insert(burst.end(), request.begin(), request.end());
    }
    ASSERT_TRUE(client.Send(burst));
    for (uint16_t tid = 0; tid < Count; ++tid)
        ASSERT_EQ(ReceiveFrame(client), Mbap(tid, { 1, 3, 2, 0, 0 })) << tid;
}

TEST_F(DispatchServerTest, ParallelConnectionsGetOnlyTheirOwnAnswers)
{
    TEmulators emulators({ true, true, true });
    Start({ 1, 2, 3 }, emulators);
    constexpr int Connections = 12;
    constexpr int Requests = 40;
    std::atomic<int> wrong { 0 };
    std::vector<std::thread> threads;
    for (int c = 0; c < Connections; ++c)
        threads.emplace_back([&, c] {
            TLoopbackClient client(Dispatch.BoundPort());
            for (int r = 0; r < Requests; ++r) {
                // Unique across the threads: the largest is 11 * 1000 + 39 = 11039, which fits 16
                // bits, and a client's 40 numbers never touch the next client's.
                const auto tid = static_cast<uint16_t>(c * 1000 + r);
                const auto unit = static_cast<uint8_t>(1 + (c + r) % 3);
                if (!client.Send(ReadRequest(tid, unit))
                    || ReceiveFrame(client) != Mbap(tid, { unit, 3, 2, static_cast<uint8_t>(unit - 1), 0 }))
                    ++wrong;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

TEST_F(DispatchServerTest, ManyMastersPipeliningToSeveralUnitsGetTheirOwnAnswers)
{
    TEmulators emulators({ true, true, true });
    // Each answer names the emulator and echoes the address read, so a mix-up shows.
    for (size_t i = 0; i < emulators.Servers.size(); ++i)
        emulators.Servers[i]->SetResponder([tag = static_cast<uint8_t>(i + 1)](const TBytes& Request, size_t) {
            return TModbusTestServer::TAnswer { Mbap(Tid(Request), { Request[6], 3, 2, tag, Request[9] }) };
        });
    Start({ 1, 2, 3 }, emulators);
    constexpr int Connections = 50;
    constexpr int Rounds = 10;
    std::atomic<int> wrong { 0 };
    std::vector<std::thread> threads;
    for (int c = 0; c < Connections; ++c)
        threads.emplace_back([&, c] {
            TLoopbackClient client(Dispatch.BoundPort());
            for (int r = 0; r < Rounds; ++r) {
                // One request per unit, written at once; answered in the order sent.
                TBytes burst;
                for (uint8_t unit = 1; unit <= 3; ++unit) {
                    const auto tid = static_cast<uint16_t>(c << 8 | r << 2 | unit);
                    const TBytes request = Mbap(tid, { unit, 3, 0, static_cast<uint8_t>(c), 0, 1 });
                    burst.insert(burst.end(), request.begin(), request.end());
                }
                if (!client.Send(burst))
                    ++wrong;
                for (uint8_t unit = 1; unit <= 3; ++unit) {
                    const auto tid = static_cast<uint16_t>(c << 8 | r << 2 | unit);
                    if (ReceiveFrame(client) != Mbap(tid, { unit, 3, 2, unit, static_cast<uint8_t>(c) }))
                        ++wrong;
                }
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
    // Every emulator served its share over the connections the workers keep to it.
    for (const auto& server : emulators.Servers) {
        EXPECT_EQ(server->Requests().size(), size_t { Connections * Rounds });
        EXPECT_FALSE(server->WaitForConnections(3, 0ms));
    }
}

TEST_F(DispatchServerTest, StopRunsPendingWorkAndEndsEveryFrontConnection)
{
    TEmulators emulators({ true });
    Start({ 1 }, emulators);
    EventLog.SetViewRequest(true);
    TLoopbackClient client(Dispatch.BoundPort());
    // Answered, with its lines left for the main thread: the stop shows them.
    ASSERT_TRUE(client.Send(ReadRequest(1, 1)));
    EXPECT_EQ(Tid(ReceiveFrame(client)), 1);
    bool queuedRan = false;
    MainThread.Queue([&] { queuedRan = true; });
    Dispatch.StopDispatcher();
    EXPECT_TRUE(queuedRan);
    EXPECT_EQ(Lines.size(), 6u);
    EXPECT_FALSE(Dispatch.Active());
    EXPECT_TRUE(client.WaitClosed());
    EXPECT_EQ(Dispatch.EmulatorClients(), nullptr);
}

TEST_F(DispatchServerTest, StopWakesAnExchangeThatWaitsForItsEmulator)
{
    TEmulators emulators({ true });
    // An empty TAnswer sends nothing, so the exchange stays open until its time limit or a stop
    // ends it.
    emulators.Servers[0]->SetResponder([](const TBytes&, size_t) { return TModbusTestServer::TAnswer {}; });
    Start({ 1 }, emulators);
    TLoopbackClient client(Dispatch.BoundPort());
    ASSERT_TRUE(client.Send(ReadRequest(1, 1)));
    // Without this wait the stop could come before the request reached the emulator, and no
    // exchange would be there to wake.
    ASSERT_TRUE(emulators.Servers[0]->WaitForRequests(1));
    const auto started = std::chrono::steady_clock::now();
    Dispatch.StopDispatcher();
    // Left waiting, the exchange would hold the stop for the whole answer limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, TEmulatorClient::AnswerTimeout);
    EXPECT_TRUE(client.WaitClosed());
}

// Lines that the workers left for the main thread may run after the dispatcher is gone:
// they must touch nothing of it or of its log.
TEST(DispatchServerLifetime, LinesLeftForTheMainThreadNeverReachTheDestroyedDispatcher)
{
    THeadlessMainThread mainThread;
    TEmulators emulators({ true });
    TDispatcherSettings settings { 0, emulators.Base, false };
    TUnitTable table;
    table.Load({ { 1, "e.RSIM" } });
    std::vector<std::string> lines;
    auto eventLog = std::make_unique<TEventLog>("start");
    eventLog->OnLineAdded = [&](const std::string& Line) { lines.push_back(Line); };
    eventLog->SetViewRequest(true);
    auto dispatch = std::make_unique<TDispatchFrm>(mainThread, *eventLog, settings, table);
    dispatch->StartDispatcher();
    TLoopbackClient client(dispatch->BoundPort());
    ASSERT_TRUE(client.Send(ReadRequest(1, 1)));
    EXPECT_EQ(Tid(ReceiveFrame(client)), 1);
    dispatch.reset();
    eventLog.reset();
    EXPECT_TRUE(client.WaitClosed());
    mainThread.WaitAndProcess(50ms);
    EXPECT_TRUE(lines.empty());
}

} // namespace
