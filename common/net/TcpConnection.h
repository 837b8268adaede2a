#pragma once
// One connected TCP socket and the part of it that a request handler may use.
//
// A connection is read only by its own thread; Write runs on that thread too, while Close
// may come from any thread. Close shuts the socket down, which wakes a blocked read or
// write, and the descriptor itself is released only with the object, so a Close racing a
// Write can never hit a descriptor that the system has handed out again.
//
// An idle connection costs nothing but its socket: its reader waits for the peer without
// a time limit. Only while the bytes taken so far end inside a frame does a clock run,
// and a frame that is not complete within the frame time limit ends the connection, so a
// peer that starts a request and stops cannot hold its thread for ever.
//
// Before it sleeps on a socket where no frame is begun, a reader may poll it for a short
// while (the busy-poll time): a master that polls in a closed loop sends its next request
// within microseconds of the answer, and waking a sleeping thread costs more than serving
// the request. Only the few readers that hold a poll slot (TBusyPollSlot) poll at once,
// each gives its CPU to any other thread that is ready, and one that finds nothing within
// the busy-poll time sleeps until the peer sends. TServerTuning holds the figures.
#include "common/base/FileDescriptor.h"
#include "common/net/TcpEndpoints.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <sys/types.h>

/// A socket operation that failed; what() names the operation and the reason.
class ESocketError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// What a handler may do with the peer of a request.
class TConnection {
public:
    virtual ~TConnection() = default;
    /// The peer's address: dotted for IPv4 and IPv4-mapped peers, the IPv6 text otherwise.
    virtual std::string PeerIP() const = 0;
    /// Sends all of Bytes; throws ESocketError when the connection is closed or broken.
    virtual void Write(std::span<const uint8_t> Bytes) = 0;
    /// Ends the connection; may be called from any thread, more than once.
    virtual void Close() = 0;
    /// Waits until Timeout has passed or Close was called, whichever comes first; true when
    /// closed. An answer held back on purpose waits so, and a stop never waits for it.
    virtual bool WaitClosed(std::chrono::milliseconds Timeout) = 0;
    /// Both ends as addresses and ports, for a traffic capture; none without a socket.
    virtual std::optional<TTcpEndpoints> Endpoints() const = 0;
};

/// The master at the other end of a connection that a secured listener handed over.
struct TSecuredPeer {
    std::string Address; ///< the master's own address, not the handing socket's
    std::string Role; ///< what its certificate names; empty when it names none
};

/// The peer's address of a connected socket, as PeerIP gives it; empty when it has none.
std::string PeerAddressOf(int Socket);

/// How long a frame may take to arrive once its first bytes are in, unless set otherwise.
constexpr std::chrono::seconds DefaultFrameTimeLimit { 10 };

/// A connected stream socket, owned from construction to destruction.
class TTcpConnection : public TConnection {
public:
    /// Takes the connected socket over; BusyPollTime 0 never polls. Secured names the
    /// master of a connection that a secured listener hands over.
    explicit TTcpConnection(TFileDescriptor Socket, std::chrono::milliseconds FrameTimeLimit = DefaultFrameTimeLimit,
        std::chrono::microseconds BusyPollTime = {}, std::optional<TSecuredPeer> Secured = {});
    TTcpConnection(const TTcpConnection&) = delete;
    TTcpConnection& operator=(const TTcpConnection&) = delete;

    std::string PeerIP() const override;
    void Write(std::span<const uint8_t> Bytes) override;
    void Close() override;
    bool WaitClosed(std::chrono::milliseconds Timeout) override;
    /// IPv4 clients of a dual-stack listener are given as the IPv4 addresses they are.
    std::optional<TTcpEndpoints> Endpoints() const override;

    /// Waits up to Timeout for bytes and returns what has arrived (at most Buffer.size());
    /// 0 when nothing came in time or the connection has ended (then IsOpen is false).
    size_t Read(std::span<uint8_t> Buffer, std::chrono::milliseconds Timeout);

    /// Waits for bytes without a time limit while no frame is begun (polling first for up to
    /// the busy-poll time), and at most until the frame time limit has passed while one is;
    /// that closes the connection. Returns what has arrived, 0 once the connection has
    /// ended (and at times when a signal woke it).
    size_t Read(std::span<uint8_t> Buffer);
    /// The bytes taken so far end inside a frame whose first bytes are the last ones read:
    /// the frame's clock starts now.
    void FrameBegun();
    /// The bytes taken so far end where a frame ends: reading waits without a limit again.
    void FrameEnded();

    /// The role of a secured connection's master; none for a plain connection.
    const std::string* Role() const { return SecuredRole ? &*SecuredRole : nullptr; }

    /// The socket, for an owner that waits on it itself (an epoll loop); it stays owned here.
    int Handle() const { return Socket.Get(); }

    /// False once either side has closed the connection or it broke.
    bool IsOpen() const { return !Closed.load(std::memory_order_acquire); }

    /// IdleSince while a request is under way.
    static constexpr int64_t Busy = INT64_MAX;
    /// Since when (steady clock, ns) the connection has had no request under way: from its
    /// accepting, then from each time its reader waits for a new frame; Busy from the
    /// bytes that wake it until it waits so again. Any thread may ask.
    int64_t IdleSince() const { return IdleFrom.load(std::memory_order_relaxed); }

private:
    /// Waits up to TimeoutMs (-1: no limit) and receives; see Read.
    size_t Receive(std::span<uint8_t> Buffer, int TimeoutMs);
    /// Polls for up to the busy-poll time: what Receive returns, or nothing when no bytes
    /// came in that time or no poller may run now.
    std::optional<size_t> BusyPoll(std::span<uint8_t> Buffer);
    /// The result of a receive: its bytes, or 0 (closed unless it would have waited).
    size_t Received(ssize_t Result);

    const TFileDescriptor Socket;
    const std::string Peer;
    const std::optional<std::string> SecuredRole;
    const std::chrono::milliseconds FrameLimit;
    const std::chrono::microseconds BusyPollLimit;
    std::atomic<bool> Closed { false };
    /// Wakes WaitClosed; Close takes it only to signal.
    std::mutex CloseLock;
    std::condition_variable CloseSignal;
    /// When the begun frame must be complete; only the reading thread touches it.
    std::optional<std::chrono::steady_clock::time_point> FrameDeadline;
    /// See IdleSince; only the reading thread writes it.
    std::atomic<int64_t> IdleFrom;
};
