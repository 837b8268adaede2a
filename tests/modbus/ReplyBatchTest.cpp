// The answers of one read gathered into one send, over a socket pair.
#include "modbus/server/ReplyBatch.h"

#include <gtest/gtest.h>

#include <future>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;

// Wraps one end of a socket pair in the connection under test and reads the other end directly, so
// a test sees which bytes have really left a batch and when. Buffer belongs to the fixture and is
// lent to one batch after another.
class ReplyBatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        Connection = std::make_unique<TTcpConnection>(TFileDescriptor(pair[0]));
        Peer = pair[1];
    }
    void TearDown() override { close(Peer); }

    // What the peer has received within Limit, as text.
    std::string PeerReceives(std::chrono::milliseconds Limit = 5s)
    {
        // The wait is bounded, so a test can also show that nothing was sent: a timeout gives an
        // empty text, as does a closed peer.
        pollfd wait { Peer, POLLIN, 0 };
        if (poll(&wait, 1, static_cast<int>(Limit.count())) <= 0)
            return {};
        char buffer[16384];
        // One call takes what has arrived, up to 16384 bytes. A stream keeps no message borders,
        // so larger answers have to be collected in a loop.
        const ssize_t n = recv(Peer, buffer, sizeof buffer, MSG_DONTWAIT);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }

    static std::span<const uint8_t> Bytes(std::string_view Text)
    {
        return { reinterpret_cast<const uint8_t*>(Text.data()), Text.size() };
    }

    TReplyBatch::TBuffer Buffer;
    std::unique_ptr<TTcpConnection> Connection;
    int Peer = -1;
};

TEST_F(ReplyBatchTest, AnswersGoOutTogetherOnceSent)
{
    TReplyBatch batch(*Connection, Buffer);
    batch.Write(Bytes("one,"));
    batch.Write(Bytes("two"));
    EXPECT_EQ(PeerReceives(50ms), "") << "an answer left before the read's last frame was served";
    batch.Send();
    EXPECT_EQ(PeerReceives(), "one,two");
}

// A delayed answer waits on the connection: the answers before it must not wait with it.
TEST_F(ReplyBatchTest, AWaitOnTheConnectionSendsTheAnswersGatheredBeforeIt)
{
    TReplyBatch batch(*Connection, Buffer);
    batch.Write(Bytes("early"));
    // WaitClosed blocks, so it runs on a second thread while this one reads. "early" can arrive
    // only if the wait sends the gathered bytes first; the close below then ends the wait well
    // before its 10 s.
    auto waiting = std::async(std::launch::async, [&] { return batch.WaitClosed(10s); });
    EXPECT_EQ(PeerReceives(), "early");
    Connection->Close();
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(waiting.get());
}

TEST_F(ReplyBatchTest, CloseAndTheEndOfTheBatchSendWhatIsGathered)
{
    {
        // No Send and no Close in this block: the batch's destructor has to send what is left.
        TReplyBatch batch(*Connection, Buffer);
        batch.Write(Bytes("kept"));
    }
    EXPECT_EQ(PeerReceives(), "kept");
    TReplyBatch batch(*Connection, Buffer);
    batch.Write(Bytes("last"));
    batch.Close();
    EXPECT_EQ(PeerReceives(), "last");
    EXPECT_THROW(batch.Write(Bytes("late")), ESocketError);
}

TEST_F(ReplyBatchTest, MoreThanTheBufferHoldsGoesOutWhole)
{
    TReplyBatch batch(*Connection, Buffer);
    const std::string answer(1000, 'x');
    size_t written = 0;
    // Stops at the first total above Capacity, so the gathered answers cannot all fit the buffer
    // at once.
    while (written <= TReplyBatch::Capacity) {
        batch.Write(Bytes(answer));
        written += answer.size();
    }
    batch.Send();
    size_t received = 0;
    while (received < written) {
        const std::string part = PeerReceives();
        if (part.empty())
            break;
        received += part.size();
    }
    EXPECT_EQ(received, written);
}

TEST_F(ReplyBatchTest, AWriteLargerThanTheBufferGoesAfterWhatIsGathered)
{
    TReplyBatch batch(*Connection, Buffer);
    batch.Write(Bytes("first,"));
    const std::string large(TReplyBatch::Capacity + 1, 'x');
    // Written from a second thread, because a blocking write this large may need the peer to read
    // before it can finish.
    auto writing = std::async(std::launch::async, [&] { batch.Write(Bytes(large)); });
    std::string received;
    while (received.size() < 6 + large.size()) {
        const std::string part = PeerReceives();
        if (part.empty())
            break;
        received += part;
    }
    writing.wait();
    EXPECT_EQ(received.substr(0, 7), "first,x");
    EXPECT_EQ(received.size(), 6 + large.size());
}
