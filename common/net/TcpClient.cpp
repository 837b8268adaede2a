/*
 * Runs each exchange on a non-blocking socket: an operation is tried first, and when it would
 * block, WaitFor polls the socket together with the eventfd that Abort signals. Connect must
 * succeed before Write or ReadExact; DiscardInput can clear leftovers between exchanges. Errors
 * leave through Fail, which throws. Aborted is never cleared, so an aborted client cannot be used
 * again.
 */
#include "common/net/TcpClient.h"

#include "common/base/Translation.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {

// Frees the resolver's list on each way out of Connect, the throw in Fail included.
struct TAddressList {
    addrinfo* First = nullptr;
    ~TAddressList() { freeaddrinfo(First); }
};

} // namespace

TTcpClient::TTcpClient(
    std::string Host, uint16_t Port, std::chrono::milliseconds ConnectTimeout, std::chrono::milliseconds ReadTimeout)
    : Host(std::move(Host))
    , Port(Port)
    , ConnectTimeout(ConnectTimeout)
    , ReadTimeout(ReadTimeout)
    , WakeHandle(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    // Without the eventfd, Abort could not end a poll that is already sleeping.
    if (!WakeHandle)
        Fail(std::strerror(errno));
}

TTcpClient::~TTcpClient() = default;

void TTcpClient::Connect()
{
    Disconnect();
    CheckAborted();
    // One deadline serves all addresses: with a limit of 1000 ms, a first address that fails after
    // 700 ms leaves about 300 ms for the others.
    const auto deadline = TClock::now() + ConnectTimeout;
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    TAddressList addresses;
    const int found = getaddrinfo(Host.c_str(), std::to_string(Port).c_str(), &hints, &addresses.First);
    if (found != 0)
        Fail(gai_strerror(found));
    // Each failed address overwrites this, so the error thrown names the last one tried.
    std::string reason = std::strerror(ECONNREFUSED);
    for (const addrinfo* a = addresses.First; a != nullptr; a = a->ai_next) {
        // SOCK_NONBLOCK makes connect, send and recv return at once, which leaves the waiting to
        // WaitFor and its deadline.
        Socket.Reset(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
        if (!Socket) {
            reason = std::strerror(errno);
            continue;
        }
        int error = ::connect(Socket.Get(), a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
        if (error == EINPROGRESS) {
            socklen_t size = sizeof error;
            // False means either the deadline or Abort; the flag tells which. A writable socket
            // may still have failed to connect, so SO_ERROR gives the outcome, 0 for success.
            if (!WaitFor(POLLOUT, deadline))
                error = Aborted.load() ? ECANCELED : ETIMEDOUT;
            else if (getsockopt(Socket.Get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                error = errno;
        }
        if (error == 0) {
            // Small request/answer exchanges: each write goes out at once.
            const int on = 1;
            setsockopt(Socket.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            return;
        }
        reason = std::strerror(error);
        Disconnect();
        // Once WaitFor has given up, the shared deadline is spent or the client is aborted, so
        // another address would have no time to wait.
        if (error == ETIMEDOUT || error == ECANCELED)
            break;
    }
    Fail(Format(Tr("Cannot connect: %s"), reason.c_str()));
}

void TTcpClient::Disconnect()
{
    Socket.Reset();
}

void TTcpClient::Write(std::span<const uint8_t> Bytes)
{
    CheckAborted();
    // Taken once for the whole message, so a peer that accepts a few bytes at a time cannot extend
    // the limit.
    const auto deadline = ReadDeadline();
    while (!Bytes.empty()) {
        if (!Connected())
            Fail(Tr("The connection is closed"));
        // MSG_NOSIGNAL: a server that has gone costs this exchange, not the process.
        const ssize_t sent = ::send(Socket.Get(), Bytes.data(), Bytes.size(), MSG_NOSIGNAL);
        if (sent >= 0) {
            // The kernel may take a part: of 300 bytes with 200 sent, the last 100 go round again.
            Bytes = Bytes.subspan(static_cast<size_t>(sent));
            continue;
        }
        // Saved first, because the calls below may change errno.
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error != EAGAIN && error != EWOULDBLOCK) {
            Disconnect();
            Fail(Format(Tr("Sending failed: %s"), std::strerror(error)));
        }
        if (!WaitFor(POLLOUT, deadline)) {
            // Part of the message may already be out, and a later one would be read as its
            // continuation.
            Disconnect();
            // Throws the stop message when Abort ended the wait, so it is not reported as a
            // timeout.
            CheckAborted();
            Fail(Tr("Sending timed out"));
        }
    }
}

void TTcpClient::ReadExact(std::span<uint8_t> Buffer, TClock::time_point Deadline)
{
    CheckAborted();
    size_t got = 0;
    while (got < Buffer.size()) {
        if (!Connected())
            Fail(Tr("The connection is closed"));
        const ssize_t n = ::recv(Socket.Get(), Buffer.data() + got, Buffer.size() - got, 0);
        if (n > 0) {
            got += static_cast<size_t>(n);
            continue;
        }
        // The loop never asks for zero bytes, so 0 can only mean the end of the stream.
        if (n == 0) {
            Disconnect();
            Fail(Tr("The connection was closed by the peer"));
        }
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error != EAGAIN && error != EWOULDBLOCK) {
            Disconnect();
            Fail(Format(Tr("Receiving failed: %s"), std::strerror(error)));
        }
        if (!WaitFor(POLLIN, Deadline)) {
            // The rest may still come and would then pass for the start of the next answer.
            if (got > 0)
                Disconnect();
            CheckAborted();
            Fail(Tr("Receiving timed out"));
        }
    }
}

size_t TTcpClient::DiscardInput()
{
    // With 700 bytes waiting, the passes take 512 and 188, the third finds nothing, and 700 is
    // returned.
    size_t dropped = 0;
    std::array<uint8_t, 512> scratch;
    while (Connected()) {
        const ssize_t n = ::recv(Socket.Get(), scratch.data(), scratch.size(), MSG_DONTWAIT);
        if (n > 0) {
            dropped += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // A result of 0 is tested first, since errno says nothing then.
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                Disconnect();
            break;
        }
    }
    return dropped;
}

void TTcpClient::Abort()
{
    // Set before the wake-up, so the woken thread finds the flag already true.
    Aborted.store(true);
    const uint64_t one = 1;
    // Nothing reads the eventfd, so it stays readable and ends later polls too.
    [[maybe_unused]] const ssize_t written = ::write(WakeHandle.Get(), &one, sizeof one);
}

void TTcpClient::CheckAborted()
{
    if (Aborted.load())
        Fail(Tr("The connection was stopped"));
}

bool TTcpClient::WaitFor(short Events, TClock::time_point Deadline)
{
    for (;;) {
        // Rounded up: 0.4 ms left becomes 1 ms, where truncating to 0 would give up early. The
        // rest is computed anew after each interrupted poll.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(Deadline - TClock::now());
        if (left.count() <= 0 || Aborted.load())
            return false;
        pollfd fds[2] = { { Socket.Get(), Events, 0 }, { WakeHandle.Get(), POLLIN, 0 } };
        const int ready = ::poll(fds, 2, static_cast<int>(std::min<int64_t>(left.count(), INT32_MAX)));
        // Looked at before the socket, so Abort wins when both are ready.
        if (fds[1].revents != 0)
            return false;
        // Errors and hang-ups count as ready too; the caller's next socket call reports them.
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return true; // the operation itself reports the error
    }
}

void TTcpClient::Fail(const std::string& Reason)
{
    throw ESocketError(Format("%s:%u: %s", Host.c_str(), unsigned { Port }, Reason.c_str()));
}
