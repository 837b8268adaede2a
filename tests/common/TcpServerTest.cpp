// The threaded TCP server and its connections, over real sockets.
#include "common/net/TcpServer.h"
#include "common/headless/HeadlessMainThread.h"
#include "common/net/BusyPollSlot.h"
#include "common/net/ListeningSocket.h"
#include "support/LoopbackClient.h"
#include "support/TestCounter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

std::span<const uint8_t> Bytes(std::string_view Text)
{
    return { reinterpret_cast<const uint8_t*>(Text.data()), Text.size() };
}

std::string Text(const std::vector<uint8_t>& Bytes)
{
    return { Bytes.begin(), Bytes.end() };
}

// Echoes whatever arrives; the text "fail" makes the step throw.
void Echo(TTcpConnection& Connection)
{
    uint8_t buffer[256];
    const size_t n = Connection.Read(buffer, 250ms);
    if (std::string_view(reinterpret_cast<const char*>(buffer), n) == "fail")
        throw std::runtime_error("step failed");
    if (n > 0)
        Connection.Write(std::span(buffer, n));
}

std::string Exchange(TLoopbackClient& Client, std::string_view Message)
{
    Client.Send(Bytes(Message));
    return Text(Client.Receive(Message.size()));
}

// True once Condition holds, false when Limit passed first.
template <class TCondition> bool WaitUntil(TCondition Condition, std::chrono::milliseconds Limit = 5s)
{
    const auto deadline = std::chrono::steady_clock::now() + Limit;
    while (!Condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

} // namespace

class TcpServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Server.SetOnExecute(Echo);
        Server.SetOnConnect([this](TConnection& Connection) {
            std::lock_guard lock(Mutex);
            Peers.push_back(Connection.PeerIP());
        });
        Server.SetOnDisconnect([this](TConnection&) { Disconnects.Add(); });
        Server.SetActive(true);
    }

    // Declared first so they outlive the server, whose threads use them to the end.
    std::mutex Mutex;
    std::vector<std::string> Peers;
    TTestCounter Disconnects;
    TTcpServer Server;
};

TEST_F(TcpServerTest, ServesIPv4AndIPv6ClientsOnOnePort)
{
    ASSERT_NE(Server.BoundPort(), 0);
    TLoopbackClient v4(Server.BoundPort());
    EXPECT_EQ(Exchange(v4, "hello"), "hello");
    if (HasIPv6Loopback()) {
        TLoopbackClient v6(Server.BoundPort(), "::1");
        EXPECT_EQ(Exchange(v6, "there"), "there");
    }
    std::lock_guard lock(Mutex);
    ASSERT_FALSE(Peers.empty());
    EXPECT_EQ(Peers[0], "127.0.0.1"); // an IPv4 client of the dual-stack socket shows as IPv4
    if (Peers.size() > 1) {
        EXPECT_EQ(Peers[1], "::1");
    }
}

TEST_F(TcpServerTest, PortInUseFailsActivationWithAReason)
{
    TTcpServer second;
    second.SetDefaultPort(Server.BoundPort());
    try {
        second.SetActive(true);
        FAIL() << "a second server opened the same port";
    } catch (const ESocketError& e) {
        EXPECT_NE(std::string(e.what()).find(std::to_string(Server.BoundPort())), std::string::npos) << e.what();
    }
    EXPECT_FALSE(second.Active());
    TLoopbackClient client(Server.BoundPort());
    EXPECT_EQ(Exchange(client, "still"), "still");
}

TEST(ListenError, NamesThePortAndTheSystemsReasonWithAHintForLowPorts)
{
    const struct {
        uint16_t Port;
        int Error;
        const char* Text;
    } cases[] = {
        { 80, EACCES,
            "Cannot open TCP port 80: Permission denied: ports below 1024 need root or CAP_NET_BIND_SERVICE" },
        { 1023, EACCES,
            "Cannot open TCP port 1023: Permission denied: ports below 1024 need root or CAP_NET_BIND_SERVICE" },
        { 1024, EACCES, "Cannot open TCP port 1024: Permission denied" },
        { 502, EADDRINUSE, "Cannot open TCP port 502: Address already in use" },
    };
    for (const auto& c : cases)
        try {
            ThrowListenError(c.Port, c.Error);
        } catch (const ESocketError& e) {
            EXPECT_STREQ(e.what(), c.Text);
        }
}

TEST_F(TcpServerTest, ErrorInAStepEndsOnlyThatConnection)
{
    TLoopbackClient failing(Server.BoundPort());
    TLoopbackClient other(Server.BoundPort());
    EXPECT_EQ(Exchange(other, "one"), "one");
    failing.Send(Bytes("fail"));
    EXPECT_TRUE(failing.WaitClosed());
    EXPECT_TRUE(Disconnects.WaitFor(1));
    EXPECT_EQ(Exchange(other, "two"), "two");
    EXPECT_TRUE(Server.Active());
}

TEST_F(TcpServerTest, DeactivationClosesEveryConnection)
{
    std::vector<std::unique_ptr<TLoopbackClient>> clients;
    for (int i = 0; i < 20; ++i) {
        clients.push_back(std::make_unique<TLoopbackClient>(Server.BoundPort()));
        ASSERT_EQ(Exchange(*clients.back(), "x"), "x");
    }
    Server.SetActive(false);
    EXPECT_EQ(Server.ConnectionCount(), 0u);
    EXPECT_EQ(Disconnects.Value(), 20);
    for (auto& client : clients)
        EXPECT_TRUE(client->WaitClosed());
    EXPECT_THROW(TLoopbackClient { Server.BoundPort() }, std::runtime_error);
}

// A connection thread that waits for the main thread while the main thread deactivates
// the server: deactivation must keep running the work queued to the main thread.
TEST_F(TcpServerTest, DeactivationServesTheMainThreadWhileItWaits)
{
    THeadlessMainThread mainThread;
    TTestCounter waiting;
    std::atomic<bool> handedOver { false };
    Server.SetOnExecute([&](TTcpConnection& Connection) {
        uint8_t buffer[16];
        if (Connection.Read(buffer, 250ms) == 0)
            return;
        waiting.Add();
        mainThread.Synchronize([&] { handedOver = true; });
    });
    TLoopbackClient client(Server.BoundPort());
    client.Send(Bytes("go"));
    ASSERT_TRUE(waiting.WaitFor(1));
    Server.SetActive(false, [&] { mainThread.ProcessPending(); });
    EXPECT_TRUE(handedOver);
    EXPECT_EQ(Server.ConnectionCount(), 0u); // it ended, not given up on
}

// A thread stuck in a handler past the wait is left behind; when it comes back the server
// is gone, and it must neither crash nor reach the owner's handlers.
TEST(TcpServerLifetime, ThreadLeftBehindOutlivesTheServerSafely)
{
    struct TShared {
        TTestCounter Entered, Release, Finished;
        std::atomic<int> Disconnects { 0 };
    };
    // Raises Finished when the last copy of the handler holding it is gone: the one the
    // thread left behind holds while it runs.
    struct THold {
        std::shared_ptr<TShared> Shared;
        ~THold() { Shared->Finished.Add(); }
    };
    auto shared = std::make_shared<TShared>();
    auto server = std::make_unique<TTcpServer>();
    server->SetTerminateWaitTime(100ms);
    server->SetOnExecute([shared, hold = std::make_shared<THold>(shared)](TTcpConnection& Connection) {
        uint8_t buffer[16];
        if (Connection.Read(buffer, 250ms) == 0)
            return;
        shared->Entered.Add();
        shared->Release.WaitFor(1, 10s);
    });
    server->SetOnDisconnect([shared](TConnection&) { ++shared->Disconnects; });
    server->SetActive(true);
    TLoopbackClient client(server->BoundPort());
    client.Send(Bytes("go"));
    ASSERT_TRUE(shared->Entered.WaitFor(1));

    server->SetActive(false);
    EXPECT_EQ(server->ConnectionCount(), 1u);
    server.reset();
    EXPECT_EQ(shared->Finished.Value(), 0);
    shared->Release.Add();
    // The thread comes back to a server that is gone (the sanitizer builds watch every
    // access) and finds no handlers left to call.
    EXPECT_TRUE(shared->Finished.WaitFor(1));
    EXPECT_EQ(shared->Disconnects, 0);
}

// Out of descriptors, the listener must keep going and take the waiting client later.
TEST(TcpServerLimits, AcceptsAgainOnceDescriptorsAreFree)
{
    TTcpServer server;
    server.SetOnExecute(Echo);
    server.SetActive(true);

    rlimit saved {};
    getrlimit(RLIMIT_NOFILE, &saved);
    const int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    close(probe);
    rlimit low = saved;
    low.rlim_cur = static_cast<rlim_t>(probe) + 32;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);

    // The client's socket exists before the filler takes every free descriptor.
    const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    std::vector<int> filler;
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        filler.push_back(fd);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(server.BoundPort());
    const bool connected = connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const bool sent = send(client, "hi", 2, MSG_NOSIGNAL) == 2;
    // While no descriptor is free the server cannot take the client; give its listener
    // time to run into that a few times.
    pollfd wait { client, POLLIN, 0 };
    const bool answeredEarly = poll(&wait, 1, 300) != 0;

    for (const int fd : filler)
        close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(connected);
    ASSERT_TRUE(sent);
    EXPECT_FALSE(answeredEarly);
    char echo[2] = {};
    const bool answered = poll(&wait, 1, 5000) == 1 && recv(client, echo, 2, MSG_WAITALL) == 2;
    close(client);
    EXPECT_TRUE(answered);
    EXPECT_EQ(std::string_view(echo, 2), "hi");
}

// Past the cap a connection is closed as soon as it is taken; the refusals of one burst
// give the owner one line, and a place freed is taken again.
TEST(TcpServerLimits, RefusingConnectionsPastTheCapClosesThemAtOnceWithOneLinePerBurst)
{
    std::mutex mutex;
    std::vector<std::string> lines;
    TTcpServer server;
    server.SetMaxConnections(3);
    server.SetWhenFull(TWhenFull::Refuse);
    server.SetOnExecute(Echo);
    server.SetOnRefuse([&](const std::string& Line) {
        std::lock_guard lock(mutex);
        lines.push_back(Line);
    });
    server.SetActive(true);
    std::vector<std::unique_ptr<TLoopbackClient>> served;
    for (int i = 0; i < 3; ++i) {
        served.push_back(std::make_unique<TLoopbackClient>(server.BoundPort()));
        ASSERT_EQ(Exchange(*served.back(), "in"), "in");
    }
    for (int i = 0; i < 5; ++i) {
        TLoopbackClient refused(server.BoundPort());
        EXPECT_TRUE(refused.WaitClosed()) << "refusal " << i;
    }
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find('3'), std::string::npos) << lines[0];
    }
    for (auto& client : served)
        EXPECT_EQ(Exchange(*client, "still"), "still");
    served.pop_back();
    ASSERT_TRUE(WaitUntil([&] { return server.ConnectionCount() < 3; }));
    TLoopbackClient next(server.BoundPort());
    EXPECT_EQ(Exchange(next, "next"), "next");
}

TEST(TcpServerLimits, AtTheCapANewConnectionClosesTheOneIdleLongestNeverOneAtWork)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> hold;
    std::mutex mutex;
    std::vector<std::string> lines;
    TTcpServer server;
    server.SetMaxConnections(3);
    // "hold" keeps its request under way until the test lets it go.
    server.SetOnExecute([released, &hold](TTcpConnection& Connection) {
        uint8_t buffer[16];
        const size_t n = Connection.Read(buffer, 250ms);
        if (std::string_view(reinterpret_cast<const char*>(buffer), n) == "hold") {
            hold.set_value();
            released.wait();
        }
        if (n > 0)
            Connection.Write(std::span(buffer, n));
    });
    server.SetOnRefuse([&](const std::string& Line) {
        std::lock_guard lock(mutex);
        lines.push_back(Line);
    });
    server.SetActive(true);
    EXPECT_EQ(server.ConnectionCap(), 3u);
    // Connected first, so idle the longest were it not at work.
    TLoopbackClient working(server.BoundPort());
    working.Send(Bytes("hold"));
    hold.get_future().wait();
    TLoopbackClient older(server.BoundPort());
    TLoopbackClient newer(server.BoundPort());
    ASSERT_EQ(Exchange(older, "a"), "a");
    ASSERT_EQ(Exchange(newer, "b"), "b");
    ASSERT_EQ(Exchange(older, "c"), "c");

    TLoopbackClient fresh(server.BoundPort());
    EXPECT_EQ(Exchange(fresh, "d"), "d");
    EXPECT_TRUE(newer.WaitClosed());
    EXPECT_EQ(Exchange(older, "e"), "e");
    release.set_value();
    EXPECT_EQ(Text(working.Receive(4)), "hold");
    std::lock_guard lock(mutex);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("idle longest"), std::string::npos) << lines[0];
}

// Without a cap of its own the server takes as many as the raised descriptor limit allows.
TEST(TcpServerLimits, TheDefaultCapFollowsTheDescriptorLimit)
{
    TTcpServer server;
    server.SetActive(true);
    rlimit limit {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_EQ(limit.rlim_cur, limit.rlim_max);
    EXPECT_EQ(server.ConnectionCap(), limit.rlim_cur - DescriptorReserve);
}

// A soft limit of open files below the hard one would refuse masters long before the cap.
TEST(TcpServerLimits, ActivationRaisesTheSoftDescriptorLimitToTheHardOne)
{
    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    if (saved.rlim_max < 256)
        GTEST_SKIP() << "hard limit of open files too low to lower the soft one";
    rlimit low = saved;
    low.rlim_cur = 128;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    TTcpServer server;
    server.SetActive(true);
    rlimit raised {};
    getrlimit(RLIMIT_NOFILE, &raised);
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(raised.rlim_cur, saved.rlim_max);
}

// TTcpConnection on its own, over a socket pair, sleeping at once or polling long before
// it sleeps (where it has CPUs enough to poll): either way it must read, end and be woken
// alike.
class TcpConnectionTest : public ::testing::TestWithParam<std::chrono::microseconds> {
protected:
    void SetUp() override
    {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        Connection = std::make_unique<TTcpConnection>(TFileDescriptor(pair[0]), FrameLimit, GetParam());
        Peer = pair[1];
    }
    void TearDown() override
    {
        if (Peer >= 0)
            close(Peer);
    }

    static constexpr auto FrameLimit = 300ms;
    std::unique_ptr<TTcpConnection> Connection;
    int Peer = -1;
};

TEST_P(TcpConnectionTest, ReadGivesNothingInTimeThenDataThenTheEnd)
{
    uint8_t buffer[8];
    EXPECT_EQ(Connection->Read(buffer, 10ms), 0u);
    EXPECT_TRUE(Connection->IsOpen());
    ASSERT_EQ(write(Peer, "abc", 3), 3);
    EXPECT_EQ(Connection->Read(buffer, 1000ms), 3u);
    close(Peer);
    Peer = -1;
    EXPECT_EQ(Connection->Read(buffer, 1000ms), 0u);
    EXPECT_FALSE(Connection->IsOpen());
}

TEST_P(TcpConnectionTest, CloseFromAnotherThreadWakesABlockedRead)
{
    auto reading = std::async(std::launch::async, [&] {
        uint8_t buffer[8];
        return Connection->Read(buffer);
    });
    // Close may land before or during the read; either way the read must end at once.
    Connection->Close();
    ASSERT_EQ(reading.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(reading.get(), 0u);
    EXPECT_FALSE(Connection->IsOpen());
}

TEST_P(TcpConnectionTest, IdleReadWaitsPastTheFrameLimitABegunFrameDoesNot)
{
    uint8_t buffer[8];
    auto idle = std::async(std::launch::async, [&] { return Connection->Read(buffer); });
    EXPECT_EQ(idle.wait_for(3 * FrameLimit), std::future_status::timeout);
    ASSERT_EQ(write(Peer, "ab", 2), 2);
    ASSERT_EQ(idle.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(idle.get(), 2u);

    Connection->FrameBegun();
    const auto begun = std::chrono::steady_clock::now();
    auto late = std::async(std::launch::async, [&] {
        size_t total = 0;
        while (Connection->IsOpen())
            total += Connection->Read(buffer);
        return total;
    });
    ASSERT_EQ(late.wait_for(5s), std::future_status::ready);
    EXPECT_GE(std::chrono::steady_clock::now() - begun, FrameLimit);
    EXPECT_EQ(late.get(), 0u);
    EXPECT_FALSE(Connection->IsOpen());
}

TEST_P(TcpConnectionTest, WriteToAVanishedPeerThrowsInsteadOfKillingTheProcess)
{
    close(Peer);
    Peer = -1;
    const uint8_t bytes[4] = { 1, 2, 3, 4 };
    EXPECT_THROW(Connection->Write(bytes), ESocketError);
    EXPECT_FALSE(Connection->IsOpen());
    EXPECT_THROW(Connection->Write(bytes), ESocketError);
}

TEST_P(TcpConnectionTest, IdleReadSeesThePeerGoAndTakesBytesSentLater)
{
    uint8_t buffer[8];
    auto first = std::async(std::launch::async, [&] { return Connection->Read(buffer); });
    ASSERT_EQ(write(Peer, "abc", 3), 3);
    ASSERT_EQ(first.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(first.get(), 3u);
    auto second = std::async(std::launch::async, [&] { return Connection->Read(buffer); });
    close(Peer);
    Peer = -1;
    ASSERT_EQ(second.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(second.get(), 0u);
    EXPECT_FALSE(Connection->IsOpen());
}

INSTANTIATE_TEST_SUITE_P(BusyPoll, TcpConnectionTest, ::testing::Values(0us, std::chrono::microseconds(10s)),
    [](const auto& Info) { return Info.param.count() == 0 ? std::string("Sleeping") : std::string("Polling"); });

// A reader that finds nothing polls for the busy-poll time only, then sleeps: its thread
// must stop using the CPU long before the peer sends.
TEST(TcpConnectionBusyPoll, AnIdleReaderSleepsOnceTheBusyPollTimeHasPassed)
{
    if (TBusyPollSlot::Count() == 0)
        GTEST_SKIP() << "no reader polls on fewer than eight CPUs";
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    TTcpConnection connection(TFileDescriptor { pair[0] }, 1s, 20ms);
    std::promise<clockid_t> readerClock;
    auto reading = std::async(std::launch::async, [&] {
        clockid_t clock {};
        pthread_getcpuclockid(pthread_self(), &clock);
        readerClock.set_value(clock);
        uint8_t buffer[8];
        return connection.Read(buffer);
    });
    const clockid_t clock = readerClock.get_future().get();
    const auto cpuTime = [clock] {
        timespec used {};
        clock_gettime(clock, &used);
        return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
    };
    // The reader's idle time, while the test waits: about 20 ms of polling at most.
    EXPECT_EQ(reading.wait_for(500ms), std::future_status::timeout);
    EXPECT_LT(cpuTime(), 250ms) << "the reader went on polling an idle socket";
    ASSERT_EQ(write(pair[1], "x", 1), 1);
    ASSERT_EQ(reading.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(reading.get(), 1u);
    close(pair[1]);
}
