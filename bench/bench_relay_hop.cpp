// What one relay hop on 127.0.0.1 costs by itself: masters in a closed loop ask a stand-in
// slave directly, or through a relay that does nothing but pass the bytes on, a thread per
// master with a slave connection of its own. The stand-in answers the sizes of a read of
// 125 registers (12 bytes asked, 259 answered) and has no memory behind it, so the ratio
// of the two rates is the best any relay can reach against a slave on this machine.
//
// Waiting: the stand-in and the relay block in each receive (a wake-up per message) or
// poll without sleeping (none), as the emulator and the dispatcher do under load.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstdint>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <span>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr size_t RequestSize = 12;
constexpr size_t AnswerSize = 259;

// Both ends of one loopback TCP connection, as masters and relays open them.
std::array<int, 2> ConnectedPair()
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    std::array<int, 2> ends { socket(AF_INET, SOCK_STREAM, 0), -1 };
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listener, 1) != 0
        || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0
        || connect(ends[0], reinterpret_cast<sockaddr*>(&address), size) != 0
        || (ends[1] = accept(listener, nullptr, nullptr)) < 0)
        throw std::runtime_error("no loopback connection");
    close(listener);
    const int on = 1;
    for (const int end : ends)
        setsockopt(end, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return ends;
}

// Receives exactly Bytes.size() bytes; false at the end of the stream.
bool ReceiveAll(int Socket, std::span<uint8_t> Bytes, bool Poll)
{
    size_t got = 0;
    while (got < Bytes.size()) {
        const ssize_t received = recv(Socket, Bytes.data() + got, Bytes.size() - got, Poll ? MSG_DONTWAIT : 0);
        if (received == 0 || (received < 0 && errno != EAGAIN && errno != EINTR))
            return false;
        if (received > 0)
            got += static_cast<size_t>(received);
        else
            sched_yield(); // as the emulator's poll: a thread ready on this CPU runs first
    }
    return true;
}

bool SendAll(int Socket, std::span<const uint8_t> Bytes)
{
    return send(Socket, Bytes.data(), Bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(Bytes.size());
}

// The stand-in slave on one connection, until its peer goes.
void Answer(int Socket, bool Poll)
{
    std::array<uint8_t, RequestSize> request {};
    const std::array<uint8_t, AnswerSize> answer {};
    while (ReceiveAll(Socket, request, Poll) && SendAll(Socket, answer)) { }
    close(Socket);
}

// The relay for one master, until the master goes.
void Relay(int Front, int Link, bool Poll)
{
    std::array<uint8_t, AnswerSize> bytes {};
    const auto request = std::span(bytes).first(RequestSize);
    while (ReceiveAll(Front, request, Poll) && SendAll(Link, request) && ReceiveAll(Link, bytes, Poll)
        && SendAll(Front, bytes)) { }
    close(Front);
    close(Link);
}

// One master per benchmark thread; range(0): through the relay, range(1): polling.
void BM_RelayHop(benchmark::State& State)
{
    const bool throughRelay = State.range(0) != 0;
    const bool poll = State.range(1) != 0;
    const auto master = ConnectedPair();
    std::thread slave;
    std::thread relay;
    if (throughRelay) {
        const auto link = ConnectedPair();
        slave = std::thread(Answer, link[1], poll);
        relay = std::thread(Relay, master[1], link[0], poll);
    } else {
        slave = std::thread(Answer, master[1], poll);
    }
    const std::array<uint8_t, RequestSize> request {};
    std::array<uint8_t, AnswerSize> answer {};
    for (auto _ : State)
        if (!SendAll(master[0], request) || !ReceiveAll(master[0], answer, false)) {
            State.SkipWithError("the stand-in stopped answering");
            break;
        }
    close(master[0]);
    if (relay.joinable())
        relay.join();
    slave.join();
    State.SetItemsProcessed(State.iterations());
}

} // namespace

BENCHMARK(BM_RelayHop)
    ->ArgNames({ "relay", "poll" })
    ->ArgsProduct({ { 0, 1 }, { 0, 1 } })
    ->Threads(1)
    ->Threads(16)
    ->UseRealTime()
    ->MinTime(2.0);

BENCHMARK_MAIN();
