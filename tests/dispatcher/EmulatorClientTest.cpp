#include "dispatcher/core/EmulatorClient.h"

#include "DispatchTestSupport.h"
#include "ScriptedEmulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <set>

namespace {

using namespace DispatchTest;
using namespace std::chrono_literals;

// A read of one register at Address: the scripted emulator answers with a value of the
// test's choosing, so each answer shows whose request it was meant for.
TBytes ReadAt(uint16_t Tid, uint16_t Address)
{
    return Mbap(Tid, { 1, 3, static_cast<uint8_t>(Address >> 8), static_cast<uint8_t>(Address), 0, 1 });
}

uint16_t AddressOf(const TBytes& Request)
{
    return static_cast<uint16_t>(Request.at(8) << 8 | Request.at(9));
}

struct TOutcome {
    TExchangeStage Stage;
    TBytes Answer;
    std::chrono::steady_clock::duration Took;
};

// One exchange on a thread of its own, as a front connection runs it.
std::future<TOutcome> ExchangeAsync(TEmulatorClient& Client, TBytes Request)
{
    return std::async(std::launch::async, [&Client, Request] {
        const auto started = std::chrono::steady_clock::now();
        TModBusRequestBuffer answer {};
        const TExchangeResult result = Client.Exchange(Request, answer);
        return TOutcome { result.Stage,
            TBytes(answer.begin(), answer.begin() + static_cast<ptrdiff_t>(result.AnswerSize)),
            std::chrono::steady_clock::now() - started };
    });
}

TOutcome Finish(std::future<TOutcome>& Exchange, std::chrono::milliseconds Limit = 5s)
{
    if (Exchange.wait_for(Limit) != std::future_status::ready)
        throw std::runtime_error("the exchange did not end");
    return Exchange.get();
}

class EmulatorClientTest : public ::testing::Test {
protected:
    TScriptedEmulator Emulator;
    TEmulatorClient Client { 1, Emulator.Port(), 0, 1 };

    /// Sends Count requests at once (transaction 0x100 + i, address 10 + i) and takes them
    /// off the emulator's connection in the order they arrived, which is any order.
    std::vector<std::future<TOutcome>> SendMany(int Count, int& Connection, std::vector<TBytes>& Received)
    {
        std::vector<std::future<TOutcome>> exchanges;
        for (int i = 0; i < Count; ++i)
            exchanges.push_back(
                ExchangeAsync(Client, ReadAt(static_cast<uint16_t>(0x100 + i), static_cast<uint16_t>(10 + i))));
        if (Connection < 0)
            Connection = Emulator.Accept();
        for (int i = 0; i < Count; ++i)
            Received.push_back(TScriptedEmulator::Read(Connection));
        return exchanges;
    }
};

TEST_F(EmulatorClientTest, AnswersOutOfOrderReachTheirOwnRequests)
{
    int connection = -1;
    std::vector<TBytes> received;
    auto exchanges = SendMany(8, connection, received);
    ASSERT_GE(connection, 0);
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
    for (int i = 0; i < 8; ++i) {
        const TOutcome outcome = Finish(exchanges[static_cast<size_t>(i)]);
        EXPECT_EQ(outcome.Stage, TExchangeStage::Answered);
        // The master's own transaction identifier again, and the value for its address.
        EXPECT_EQ(
            outcome.Answer, Mbap(static_cast<uint16_t>(0x100 + i), { 1, 3, 2, 0xA0, static_cast<uint8_t>(10 + i) }));
    }
}

TEST_F(EmulatorClientTest, LateAnswerIsDroppedAndNeverReachesTheNextRequest)
{
    auto late = ExchangeAsync(Client, ReadAt(1, 1));
    const int connection = Emulator.Accept();
    const TBytes lateRequest = TScriptedEmulator::Read(connection);
    ASSERT_FALSE(lateRequest.empty());
    const TOutcome gaveUp = Finish(late);
    EXPECT_EQ(gaveUp.Stage, TExchangeStage::Sent);
    EXPECT_GE(gaveUp.Took, TEmulatorClient::AnswerTimeout - 50ms);

    auto next = ExchangeAsync(Client, ReadAt(1, 2));
    const TBytes nextRequest = TScriptedEmulator::Read(connection);
    ASSERT_FALSE(nextRequest.empty());
    // The same connection, a fresh identifier: the late answer cannot pass for this one.
    EXPECT_NE(Tid(nextRequest), Tid(lateRequest));
    ASSERT_TRUE(TScriptedEmulator::Answer(connection, lateRequest, 0xDEAD));
    // An answer to nothing ever sent is dropped too.
    ASSERT_TRUE(
        GatewayPeers::SendAll(connection, Mbap(static_cast<uint16_t>(Tid(nextRequest) + 77), { 1, 3, 2, 0xBE, 0xEF })));
    ASSERT_TRUE(TScriptedEmulator::Answer(connection, nextRequest, 2));
    const TOutcome answered = Finish(next);
    EXPECT_EQ(answered.Stage, TExchangeStage::Answered);
    EXPECT_EQ(answered.Answer, Mbap(1, { 1, 3, 2, 0, 2 }));
}

TEST_F(EmulatorClientTest, ConnectionDroppedMidFlightFailsEveryWaitingRequestAndIsOpenedAgain)
{
    int connection = -1;
    std::vector<TBytes> received;
    auto exchanges = SendMany(5, connection, received);
    const auto third
        = std::find_if(received.begin(), received.end(), [](const TBytes& R) { return AddressOf(R) == 12; });
    ASSERT_NE(third, received.end());
    ASSERT_TRUE(TScriptedEmulator::Answer(connection, *third, 7));
    ASSERT_EQ(Finish(exchanges[2]).Stage, TExchangeStage::Answered);
    shutdown(connection, SHUT_RDWR);
    for (const size_t i : { 0, 1, 3, 4 }) {
        const TOutcome outcome = Finish(exchanges[i]);
        EXPECT_EQ(outcome.Stage, TExchangeStage::Sent);
        // Failed at once, not at the end of the answer limit.
        EXPECT_LT(outcome.Took, TEmulatorClient::AnswerTimeout / 2);
    }
    auto again = ExchangeAsync(Client, ReadAt(9, 9));
    const int reopened = Emulator.Accept();
    ASSERT_GE(reopened, 0);
    const TBytes request = TScriptedEmulator::Read(reopened);
    ASSERT_TRUE(TScriptedEmulator::Answer(reopened, request, 9));
    EXPECT_EQ(Finish(again).Answer, Mbap(9, { 1, 3, 2, 0, 9 }));
}

TEST_F(EmulatorClientTest, SilentEmulatorHoldsEachRequestForItsOwnLimitOnly)
{
    int connection = -1;
    std::vector<TBytes> received;
    // Sixteen masters behind one emulator that has stopped answering: served one after
    // the other, the last would wait sixteen limits.
    auto exchanges = SendMany(16, connection, received);
    for (auto& exchange : exchanges) {
        const TOutcome outcome = Finish(exchange);
        EXPECT_EQ(outcome.Stage, TExchangeStage::Sent);
        EXPECT_LT(outcome.Took, TEmulatorClient::AnswerTimeout + 1s);
    }
}

TEST_F(EmulatorClientTest, RequestsBeyondTheLimitAreRefusedLikeAnUnreachableEmulator)
{
    TEmulatorClient limited(1, Emulator.Port(), 2, 1);
    auto first = ExchangeAsync(limited, ReadAt(1, 1));
    const int connection = Emulator.Accept();
    const TBytes request1 = TScriptedEmulator::Read(connection);
    auto second = ExchangeAsync(limited, ReadAt(2, 2));
    const TBytes request2 = TScriptedEmulator::Read(connection);
    ASSERT_FALSE(request2.empty());

    auto third = ExchangeAsync(limited, ReadAt(3, 3));
    EXPECT_EQ(Finish(third).Stage, TExchangeStage::NotConnected);
    EXPECT_TRUE(TScriptedEmulator::Read(connection, 100ms).empty());

    ASSERT_TRUE(TScriptedEmulator::Answer(connection, request1, 1));
    ASSERT_TRUE(TScriptedEmulator::Answer(connection, request2, 2));
    EXPECT_EQ(Finish(first).Stage, TExchangeStage::Answered);
    EXPECT_EQ(Finish(second).Stage, TExchangeStage::Answered);
    // Room again once they are answered.
    auto fourth = ExchangeAsync(limited, ReadAt(4, 4));
    const TBytes request4 = TScriptedEmulator::Read(connection);
    ASSERT_TRUE(TScriptedEmulator::Answer(connection, request4, 4));
    EXPECT_EQ(Finish(fourth).Answer, Mbap(4, { 1, 3, 2, 0, 4 }));
}

TEST_F(EmulatorClientTest, PooledConnectionsEachCarryTheirOwnAnswers)
{
    TEmulatorClient pooled(1, Emulator.Port(), 0, 2);
    auto first = ExchangeAsync(pooled, ReadAt(1, 1));
    auto second = ExchangeAsync(pooled, ReadAt(2, 2));
    const int connection1 = Emulator.Accept();
    const int connection2 = Emulator.Accept();
    ASSERT_GE(connection2, 0);
    const TBytes request1 = TScriptedEmulator::Read(connection1);
    const TBytes request2 = TScriptedEmulator::Read(connection2);
    // Both links number their requests alike: only the connection tells them apart.
    EXPECT_EQ(Tid(request1), Tid(request2));
    ASSERT_TRUE(TScriptedEmulator::Answer(connection2, request2, AddressOf(request2)));
    ASSERT_TRUE(TScriptedEmulator::Answer(connection1, request1, AddressOf(request1)));
    EXPECT_EQ(Finish(first).Answer, Mbap(1, { 1, 3, 2, 0, 1 }));
    EXPECT_EQ(Finish(second).Answer, Mbap(2, { 1, 3, 2, 0, 2 }));
}

TEST_F(EmulatorClientTest, AbortWakesEveryWaitingRequest)
{
    int connection = -1;
    std::vector<TBytes> received;
    auto exchanges = SendMany(4, connection, received);
    Client.Abort();
    for (auto& exchange : exchanges)
        EXPECT_LT(Finish(exchange).Took, TEmulatorClient::AnswerTimeout / 2);
    TModBusRequestBuffer answer {};
    EXPECT_EQ(Client.Exchange(ReadAt(5, 5), answer).Stage, TExchangeStage::Dropped);
}

} // namespace
