// The dispatcher's connections to an emulator, through its front port, with an emulator
// the test plays by hand: pipelined requests, answers out of order, late, to nothing, in
// pieces, behind stray bytes, a connection dropped mid-flight, a silent emulator, the
// limit of requests under way.
#include "dispatcher/core/DispatchServer.h"

#include "DispatchTestSupport.h"
#include "ScriptedEmulator.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace DispatchTest;
using namespace std::chrono_literals;

// A read of one register at Address of unit 1: the scripted emulator answers with a value
// of the test's choosing, so each answer shows whose request it was meant for.
TBytes ReadAt(uint16_t Tid, uint16_t Address)
{
    return Mbap(Tid, { 1, 3, static_cast<uint8_t>(Address >> 8), static_cast<uint8_t>(Address), 0, 1 });
}

uint16_t AddressOf(const TBytes& Request)
{
    return static_cast<uint16_t>(Request.at(8) << 8 | Request.at(9));
}

// The answer a master gets when the scripted emulator answers with Value.
TBytes AnswerOf(uint16_t Tid, uint16_t Value)
{
    return Mbap(Tid, { 1, 3, 2, static_cast<uint8_t>(Value >> 8), static_cast<uint8_t>(Value) });
}

// A dispatcher with one worker whose unit 1 is the scripted emulator.
class EmulatorLinkTest : public ::testing::Test {
protected:
    TScriptedEmulator Emulator;
    THeadlessMainThread MainThread;
    TEventLog EventLog { "start" };
    TDispatcherSettings Settings { 0, Emulator.Port(), false };
    TUnitTable Table;
    TDispatchFrm Dispatch { MainThread, EventLog, Settings, Table };
    std::vector<std::string> Lines;

    EmulatorLinkTest()
    {
        Dispatch.DrainRound = 10ms;
        Dispatch.FrontWorkers = 1;
        Table.Load({ { 1, "e.RSIM" } });
        EventLog.OnLineAdded = [this](const std::string& Line) { Lines.push_back(Line); };
    }
    ~EmulatorLinkTest() override { Dispatch.StopDispatcher(); }

    void Start()
    {
        Dispatch.StartDispatcher();
        ASSERT_TRUE(Dispatch.Active());
    }

    /// Sends Count requests at once (transaction 0x100 + i, address 10 + i) and takes them
    /// off the emulator's connection, which is accepted first when Connection is none.
    std::vector<TBytes> SendMany(TLoopbackClient& Master, int Count, int& Connection)
    {
        TBytes burst;
        for (int i = 0; i < Count; ++i) {
            const TBytes request = ReadAt(static_cast<uint16_t>(0x100 + i), static_cast<uint16_t>(10 + i));
            burst.insert(burst.end(), request.begin(), request.end());
        }
        EXPECT_TRUE(Master.Send(burst));
        if (Connection < 0)
            Connection = Emulator.Accept();
        std::vector<TBytes> received;
        for (int i = 0; i < Count; ++i)
            received.push_back(TScriptedEmulator::Read(Connection));
        return received;
    }

    /// Counts the lines that say a request went to the emulator, once it is over.
    size_t OutcomeLines() const
    {
        return static_cast<size_t>(std::count_if(Lines.begin(), Lines.end(),
            [](const std::string& Line) { return Line.find("Request sent to") != std::string::npos; }));
    }
};

TEST_F(EmulatorLinkTest, AnswersOutOfOrderReachTheirOwnRequestsInTheMastersOrder)
{
    Start();
    TLoopbackClient master(Dispatch.BoundPort());
    int connection = -1;
    const std::vector<TBytes> received = SendMany(master, 8, connection);
    std::set<uint16_t> wireIds;
    for (const TBytes& request : received) {
        ASSERT_EQ(request.size(), 12u);
        wireIds.insert(Tid(request));
    }
    // All sent before any was answered, each under an identifier of its own.
    EXPECT_EQ(wireIds.size(), received.size());
    for (auto request = received.rbegin(); request != received.rend(); ++request)
        ASSERT_TRUE(
            TScriptedEmulator::Answer(connection, *request, static_cast<uint16_t>(0xA000 + AddressOf(*request))));
    // The master's own identifiers again, the value for each address, in the order asked.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ReceiveFrame(master), AnswerOf(static_cast<uint16_t>(0x100 + i), static_cast<uint16_t>(0xA00A + i)));
}

TEST_F(EmulatorLinkTest, LateAnswerAndAnswerToNothingAreDropped)
{
    Start();
    EventLog.SetViewRequest(true);
    TLoopbackClient master(Dispatch.BoundPort());
    ASSERT_TRUE(master.Send(ReadAt(1, 1)));
    const int connection = Emulator.Accept();
    const TBytes lateRequest = TScriptedEmulator::Read(connection);
    ASSERT_FALSE(lateRequest.empty());
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(PumpUntil(MainThread, [&] { return OutcomeLines() == 1; }));
    EXPECT_GE(std::chrono::steady_clock::now() - sent, TEmulatorClient::AnswerTimeout - 50ms);

    ASSERT_TRUE(master.Send(ReadAt(1, 2)));
    const TBytes nextRequest = TScriptedEmulator::Read(connection);
    ASSERT_FALSE(nextRequest.empty());
    // The same connection, a fresh identifier: the late answer cannot pass for this one.
    EXPECT_NE(Tid(nextRequest), Tid(lateRequest));
    ASSERT_TRUE(TScriptedEmulator::Answer(connection, lateRequest, 0xDEAD));
    ASSERT_TRUE(
        GatewayPeers::SendAll(connection, Mbap(static_cast<uint16_t>(Tid(nextRequest) + 77), { 1, 3, 2, 0xBE, 0xEF })));
    ASSERT_TRUE(TScriptedEmulator::Answer(connection, nextRequest, 2));
    EXPECT_EQ(ReceiveFrame(master), AnswerOf(1, 2));
}

TEST_F(EmulatorLinkTest, ConnectionDroppedMidFlightFailsEveryWaitingRequestAndIsOpenedAgain)
{
    Start();
    TLoopbackClient master(Dispatch.BoundPort());
    int connection = -1;
    const auto started = std::chrono::steady_clock::now();
    const std::vector<TBytes> received = SendMany(master, 5, connection);
    const auto third
        = std::find_if(received.begin(), received.end(), [](const TBytes& R) { return AddressOf(R) == 12; });
    ASSERT_NE(third, received.end());
    ASSERT_TRUE(TScriptedEmulator::Answer(connection, *third, 7));
    shutdown(connection, SHUT_RDWR);
    // The others fail at once, not at the end of their limit, and only the third is answered.
    EXPECT_EQ(ReceiveFrame(master), AnswerOf(0x102, 7));
    EXPECT_LT(std::chrono::steady_clock::now() - started, TEmulatorClient::AnswerTimeout / 2);

    ASSERT_TRUE(master.Send(ReadAt(9, 9)));
    const int reopened = Emulator.Accept();
    ASSERT_GE(reopened, 0);
    const TBytes request = TScriptedEmulator::Read(reopened);
    ASSERT_TRUE(TScriptedEmulator::Answer(reopened, request, 9));
    EXPECT_EQ(ReceiveFrame(master), AnswerOf(9, 9));
}

TEST_F(EmulatorLinkTest, SilentEmulatorHoldsEachMasterForItsOwnLimitOnly)
{
    Start();
    EventLog.SetViewRequest(true);
    // Sixteen masters behind one emulator that has stopped answering: served one after
    // the other, the last would wait sixteen limits.
    std::vector<std::unique_ptr<TLoopbackClient>> masters;
    for (uint16_t i = 0; i < 16; ++i) {
        masters.push_back(std::make_unique<TLoopbackClient>(Dispatch.BoundPort()));
        ASSERT_TRUE(masters.back()->Send(ReadAt(i, i)));
    }
    const auto started = std::chrono::steady_clock::now();
    const int connection = Emulator.Accept();
    for (int i = 0; i < 16; ++i)
        ASSERT_FALSE(TScriptedEmulator::Read(connection).empty());
    ASSERT_TRUE(PumpUntil(
        MainThread, [&] { return OutcomeLines() == 16; }, 10s));
    EXPECT_LT(std::chrono::steady_clock::now() - started, TEmulatorClient::AnswerTimeout + 1s);
}

TEST_F(EmulatorLinkTest, RequestsBeyondTheLimitAreRefusedLikeAnUnreachableEmulator)
{
    Settings.MaxEmulatorRequests = 2;
    Start();
    EventLog.SetViewRequest(true);
    TLoopbackClient master(Dispatch.BoundPort());
    int connection = -1;
    const std::vector<TBytes> received = SendMany(master, 2, connection);
    ASSERT_TRUE(master.Send(ReadAt(3, 3)));
    ASSERT_TRUE(
        PumpUntil(MainThread, [&] { return !Lines.empty() && Lines.back() == "[Unit 1] Emulator not connected"; }));
    EXPECT_TRUE(TScriptedEmulator::Read(connection, 100ms).empty());

    for (const TBytes& request : received)
        ASSERT_TRUE(TScriptedEmulator::Answer(connection, request, AddressOf(request)));
    EXPECT_EQ(ReceiveFrame(master), AnswerOf(0x100, 10));
    EXPECT_EQ(ReceiveFrame(master), AnswerOf(0x101, 11));
    // Room again once they are answered.
    ASSERT_TRUE(master.Send(ReadAt(4, 4)));
    const TBytes request4 = TScriptedEmulator::Read(connection);
    ASSERT_TRUE(TScriptedEmulator::Answer(connection, request4, 4));
    EXPECT_EQ(ReceiveFrame(master), AnswerOf(4, 4));
}

TEST_F(EmulatorLinkTest, PooledConnectionsEachCarryTheirOwnAnswers)
{
    Dispatch.EmulatorLinks = 2;
    Start();
    TLoopbackClient master(Dispatch.BoundPort());
    TBytes both = ReadAt(1, 1);
    const TBytes second = ReadAt(2, 2);
    both.insert(both.end(), second.begin(), second.end());
    ASSERT_TRUE(master.Send(both));
    const int connection1 = Emulator.Accept();
    const int connection2 = Emulator.Accept();
    ASSERT_GE(connection2, 0);
    const TBytes request1 = TScriptedEmulator::Read(connection1);
    const TBytes request2 = TScriptedEmulator::Read(connection2);
    // Both links number their requests alike: only the connection tells them apart.
    EXPECT_EQ(Tid(request1), Tid(request2));
    ASSERT_TRUE(TScriptedEmulator::Answer(connection2, request2, AddressOf(request2)));
    ASSERT_TRUE(TScriptedEmulator::Answer(connection1, request1, AddressOf(request1)));
    EXPECT_EQ(ReceiveFrame(master), AnswerOf(1, 1));
    EXPECT_EQ(ReceiveFrame(master), AnswerOf(2, 2));
}

// What the emulator sends for two pipelined requests, given their two answers: the bytes
// of each send, a short pause between sends so that each arrives on its own.
struct TStreamCase {
    const char* Name;
    std::function<std::vector<TBytes>(const TBytes& First, const TBytes& Second)> Sends;
};

void PrintTo(const TStreamCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

TBytes Joined(TBytes A, const TBytes& B)
{
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

TBytes Slice(const TBytes& Bytes, size_t From, size_t To)
{
    return TBytes(Bytes.begin() + static_cast<ptrdiff_t>(From), Bytes.begin() + static_cast<ptrdiff_t>(To));
}

// The start of a header whose length field would take the next answer's first bytes.
const TBytes StrayHeader { 0x00, 0x07, 0x00, 0x00, 0x00, 0x06 };

class EmulatorStreamTest : public EmulatorLinkTest, public ::testing::WithParamInterface<TStreamCase> { };

TEST_P(EmulatorStreamTest, EachRequestGetsItsOwnAnswerAndTheNextOneIsServed)
{
    Start();
    TLoopbackClient master(Dispatch.BoundPort());
    int connection = -1;
    const std::vector<TBytes> received = SendMany(master, 2, connection);
    ASSERT_EQ(received.size(), 2u);
    const auto answer = [](const TBytes& Request) {
        const uint16_t value = static_cast<uint16_t>(0xA000 + AddressOf(Request));
        return Mbap(Tid(Request), { 1, 3, 2, static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value) });
    };
    const auto started = std::chrono::steady_clock::now();
    for (const TBytes& bytes : GetParam().Sends(answer(received[0]), answer(received[1]))) {
        ASSERT_TRUE(GatewayPeers::SendAll(connection, bytes));
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(ReceiveFrame(master), AnswerOf(0x100, 0xA00A));
    EXPECT_EQ(ReceiveFrame(master), AnswerOf(0x101, 0xA00B));
    // Answered as they came, not when their time ran out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, TEmulatorClient::AnswerTimeout / 2);

    // Nothing left behind costs the request after them, on the same link.
    ASSERT_TRUE(master.Send(ReadAt(3, 30)));
    const TBytes third = TScriptedEmulator::Read(connection);
    ASSERT_FALSE(third.empty());
    ASSERT_TRUE(TScriptedEmulator::Answer(connection, third, 30));
    EXPECT_EQ(ReceiveFrame(master), AnswerOf(3, 30));
}

INSTANTIATE_TEST_SUITE_P(Cases, EmulatorStreamTest,
    ::testing::Values(TStreamCase { "StrayTailInTheAnswersSend",
                          [](const TBytes& A, const TBytes& B) {
                              return std::vector { Joined(A, StrayHeader), B };
                          } },
        TStreamCase { "StrayTailOnItsOwnBeforeTheNextAnswer",
            [](const TBytes& A, const TBytes& B) {
                return std::vector { A, StrayHeader, B };
            } },
        TStreamCase { "StrayTailAfterTheLastAnswer",
            [](const TBytes& A, const TBytes& B) {
                return std::vector { A, Joined(B, StrayHeader) };
            } },
        TStreamCase { "AnswersInPieces",
            [](const TBytes& A, const TBytes& B) {
                return std::vector { Slice(A, 0, 3), Slice(A, 3, 9), Joined(Slice(A, 9, A.size()), Slice(B, 0, 5)),
                    Slice(B, 5, B.size()) };
            } },
        TStreamCase { "LengthNoFrameHasBeforeTheAnswers",
            [](const TBytes& A, const TBytes& B) {
                return std::vector { TBytes { 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x01, 0x03 }, A, B };
            } },
        TStreamCase { "AnswerToNothingBetweenTheAnswers",
            [](const TBytes& A, const TBytes& B) {
                return std::vector { A, Mbap(static_cast<uint16_t>(Tid(B) + 77), { 1, 3, 2, 0xBE, 0xEF }), B };
            } },
        TStreamCase { "AnswerOfAnotherFunctionUnderAWaitingId",
            [](const TBytes& A, const TBytes& B) {
                return std::vector { Mbap(Tid(B), { 1, 6, 0, 1, 0xBE, 0xEF }), A, B };
            } }),
    [](const ::testing::TestParamInfo<TStreamCase>& Info) { return std::string(Info.param.Name); });

} // namespace
