#pragma once
// One connected TCP socket and the part of it that a request handler may use.
//
// A connection is read only by its own thread; Write runs on that thread too, while Close
// may come from any thread. Close shuts the socket down, which wakes a blocked read or
// write, and the descriptor itself is released only with the object, so a Close racing a
// Write can never hit a descriptor that the system has handed out again.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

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
};

/// A connected stream socket, owned from construction to destruction.
class TTcpConnection : public TConnection {
public:
    /// Takes ownership of the connected socket Handle.
    explicit TTcpConnection(int Handle);
    ~TTcpConnection() override;
    TTcpConnection(const TTcpConnection&) = delete;
    TTcpConnection& operator=(const TTcpConnection&) = delete;

    std::string PeerIP() const override;
    void Write(std::span<const uint8_t> Bytes) override;
    void Close() override;

    /// Waits up to Timeout for bytes and returns what has arrived (at most Buffer.size());
    /// 0 when nothing came in time or the connection has ended (then IsOpen is false).
    size_t Read(std::span<uint8_t> Buffer, std::chrono::milliseconds Timeout);

    /// False once either side has closed the connection or it broke.
    bool IsOpen() const { return !Closed.load(std::memory_order_acquire); }

private:
    const int Socket;
    const std::string Peer;
    std::atomic<bool> Closed { false };
};
