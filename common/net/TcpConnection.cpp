/*
 * Serves one accepted socket with blocking calls. Receive picks the way to wait: a poll with a
 * limit while a frame is begun, otherwise a short busy poll and then a blocking recv. Received
 * judges the result of both, marking the connection busy or closed. The reader must call
 * FrameBegun and FrameEnded as it parses, since they decide which wait the next Read uses.
 * IdleFrom and Closed are atomics, so other threads can see the state without a lock.
 */
#include "common/net/TcpConnection.h"

#include "common/base/Translation.h"
#include "common/net/BusyPollSlot.h"
#include "common/net/ServerTuning.h"
#include "common/net/SocketAddress.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <utility>

namespace {

// EINTR counts as well: no bytes came, but the connection is intact.
bool WouldWait(int Error)
{
    return Error == EAGAIN || Error == EWOULDBLOCK || Error == EINTR;
}

int64_t SteadyNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

std::string PeerAddressOf(int Socket)
{
    sockaddr_storage address {};
    socklen_t size = sizeof address;
    if (getpeername(Socket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return {};
    return AddressText(address);
}

// Peer is read through this->Socket because the parameter has been moved from by then, so the
// member Socket must stay declared before Peer. IdleFrom starts at now, so a connection that has
// sent nothing already counts as idle.
TTcpConnection::TTcpConnection(TFileDescriptor Socket, std::chrono::milliseconds FrameTimeLimit,
    std::chrono::microseconds BusyPollTime, std::optional<TSecuredPeer> Secured)
    : Socket(std::move(Socket))
    , Peer(Secured ? Secured->Address : PeerAddressOf(this->Socket.Get()))
    , SecuredRole(Secured ? std::optional(std::move(Secured->Role)) : std::nullopt)
    , FrameLimit(FrameTimeLimit)
    , BusyPollLimit(BusyPollTime)
    , IdleFrom(SteadyNow())
{
}

std::string TTcpConnection::PeerIP() const
{
    return Peer;
}

void TTcpConnection::Write(std::span<const uint8_t> Bytes)
{
    while (!Bytes.empty()) {
        if (!IsOpen())
            throw ESocketError(Tr("The connection is closed"));
        // MSG_NOSIGNAL: a peer that has gone must cost this connection, not the process.
        const ssize_t sent = ::send(Socket.Get(), Bytes.data(), Bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            const int error = errno;
            if (error == EINTR)
                continue;
            // Part of the reply may be out, so the stream cannot be continued.
            Close();
            // On a blocking socket this means its send time limit ran out; TTcpServer sets 10 s.
            if (error == EAGAIN || error == EWOULDBLOCK)
                throw ESocketError(Tr("The peer does not take the reply"));
            throw ESocketError(Format(Tr("Sending failed: %s"), std::strerror(error)));
        }
        Bytes = Bytes.subspan(static_cast<size_t>(sent));
    }
}

void TTcpConnection::Close()
{
    {
        std::lock_guard lock(CloseLock);
        // Changed under the lock, so WaitClosed cannot test the flag, miss the signal and then
        // sleep its whole time.
        Closed.store(true, std::memory_order_release);
    }
    CloseSignal.notify_all();
    ::shutdown(Socket.Get(), SHUT_RDWR);
}

bool TTcpConnection::WaitClosed(std::chrono::milliseconds Timeout)
{
    std::unique_lock lock(CloseLock);
    // The predicate covers spurious wake-ups and a connection closed before the wait began.
    return CloseSignal.wait_for(lock, Timeout, [this] { return !IsOpen(); });
}

std::optional<TTcpEndpoints> TTcpConnection::Endpoints() const
{
    sockaddr_storage peer {};
    sockaddr_storage local {};
    socklen_t peerSize = sizeof peer;
    socklen_t localSize = sizeof local;
    if (getpeername(Socket.Get(), reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0
        || getsockname(Socket.Get(), reinterpret_cast<sockaddr*>(&local), &localSize) != 0)
        return std::nullopt;
    return TTcpEndpoints { EndpointOf(peer), EndpointOf(local) };
}

size_t TTcpConnection::Read(std::span<uint8_t> Buffer, std::chrono::milliseconds Timeout)
{
    return Receive(Buffer, static_cast<int>(Timeout.count()));
}

size_t TTcpConnection::Read(std::span<uint8_t> Buffer)
{
    if (!FrameDeadline)
        return Receive(Buffer, -1);
    using namespace std::chrono;
    // With a limit of 10 s and more bytes read after 4 s, the next wait gets 6 s, unless
    // FrameBegun restarts the clock. Rounding up avoids a zero wait just before the deadline.
    const auto left = ceil<milliseconds>(*FrameDeadline - steady_clock::now());
    const size_t received = left.count() > 0 ? Receive(Buffer, static_cast<int>(left.count())) : 0;
    // A 0 before the deadline, as after a signal, leaves the connection open for another Read.
    if (received == 0 && steady_clock::now() >= *FrameDeadline)
        Close(); // the peer began a frame and stopped
    return received;
}

void TTcpConnection::FrameBegun()
{
    FrameDeadline = std::chrono::steady_clock::now() + FrameLimit;
}

void TTcpConnection::FrameEnded()
{
    FrameDeadline.reset();
}

size_t TTcpConnection::Receive(std::span<uint8_t> Buffer, int TimeoutMs)
{
    // An empty buffer must stop here: recv would return 0 for it, which Received takes for the end
    // of the stream.
    if (!IsOpen() || Buffer.empty())
        return 0;
    // Waiting for a new frame: nothing is under way until bytes come.
    if (!FrameDeadline && IdleFrom.load(std::memory_order_relaxed) == Busy)
        IdleFrom.store(SteadyNow(), std::memory_order_relaxed);
    // Without a time limit the receive itself waits: one system call per request. Close
    // shuts the socket down, which ends that wait as the end of the stream.
    int flags = 0;
    if (TimeoutMs >= 0) {
        pollfd wait { Socket.Get(), POLLIN, 0 };
        // A timeout and an interrupting signal both give 0 with the connection still open.
        if (::poll(&wait, 1, TimeoutMs) <= 0)
            return 0;
        // Data reported by poll can be gone by the time of the receive; without this flag recv
        // could then block past the limit.
        flags = MSG_DONTWAIT;
    } else if (const auto polled = BusyPoll(Buffer)) {
        return *polled;
    }
    return Received(::recv(Socket.Get(), Buffer.data(), Buffer.size(), flags));
}

// Nothing returned sends Receive on to the blocking recv; a value, even 0 for a closed stream, is
// final.
std::optional<size_t> TTcpConnection::BusyPoll(std::span<uint8_t> Buffer)
{
    if (BusyPollLimit.count() <= 0)
        return std::nullopt;
    // Held until the function returns, so the slot covers the whole look and not the sleep that
    // follows.
    const TBusyPollSlot slot;
    if (!slot)
        return std::nullopt;
    const auto end = std::chrono::steady_clock::now() + BusyPollLimit;
    for (;;) {
        // Comes before the time check, so at least one try is made however short the limit.
        const ssize_t result = ::recv(Socket.Get(), Buffer.data(), Buffer.size(), MSG_DONTWAIT);
        if (result >= 0 || !WouldWait(errno))
            return Received(result);
        if (std::chrono::steady_clock::now() >= end)
            return std::nullopt;
        if (TServerTuning::YieldWhilePolling)
            sched_yield(); // a thread that is ready to run on this CPU runs first
    }
}

size_t TTcpConnection::Received(ssize_t Result)
{
    if (Result > 0) {
        // From here MakeRoom passes this connection over, as it closes only those whose idle time
        // is below Busy.
        IdleFrom.store(Busy, std::memory_order_relaxed);
        return static_cast<size_t>(Result);
    }
    // Reads the errno of the caller's recv, so no other call may come between the two.
    if (Result < 0 && WouldWait(errno))
        return 0;
    // End of stream or a reset: either way the peer is gone.
    Closed.store(true, std::memory_order_release);
    return 0;
}
