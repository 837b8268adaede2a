#pragma once
// A blocking TCP client with time limits, for request/answer exchanges with a local server.
//
// Every wait is bounded: connecting by the connect limit, reading by a deadline the caller
// gives (ReadDeadline offers one read limit from now), writing by the read limit. A failure
// throws ESocketError. The connection is closed by the client itself when the peer ends it,
// when it breaks, and when a read gives up part-way through the bytes asked for (the stream
// could no longer be framed); Connected then turns false and Connect may be called again.
// One thread uses a client at a time; only Abort may come from another thread, to wake it.
#include "common/base/FileDescriptor.h"
#include "common/net/TcpConnection.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class TTcpClient {
public:
    using TClock = std::chrono::steady_clock;

    /// A client for Host (a name or a numeric IPv4/IPv6 address) and Port; not connected yet.
    TTcpClient(std::string Host, uint16_t Port, std::chrono::milliseconds ConnectTimeout,
        std::chrono::milliseconds ReadTimeout);
    /// Closes the connection.
    ~TTcpClient();
    TTcpClient(const TTcpClient&) = delete;
    TTcpClient& operator=(const TTcpClient&) = delete;

    /// Connects within the connect limit (closing any earlier connection first).
    void Connect();
    /// Closes the connection; nothing when not connected. Never throws.
    void Disconnect();
    /// True while connected and not known to be closed by the peer.
    bool Connected() const { return static_cast<bool>(Socket); }

    /// Sends all of Bytes (a peer that has gone never raises SIGPIPE).
    void Write(std::span<const uint8_t> Bytes);
    /// The read limit counted from now.
    TClock::time_point ReadDeadline() const { return TClock::now() + ReadTimeout; }
    /// Reads exactly Buffer.size() bytes by Deadline.
    void ReadExact(std::span<uint8_t> Buffer, TClock::time_point Deadline);
    /// Wakes a wait of the thread using the client and makes it and every later operation
    /// fail at once (Disconnect still closes); any thread, never throws.
    void Abort();
    /// Drops every byte already waiting (a late answer to an earlier request) and returns
    /// how many; closes the connection when the peer has ended it.
    size_t DiscardInput();

private:
    /// Waits until the socket is ready for Events; false when Deadline passes or on Abort.
    bool WaitFor(short Events, TClock::time_point Deadline);
    /// Throws when aborted.
    void CheckAborted();
    [[noreturn]] void Fail(const std::string& Reason);

    const std::string Host;
    const uint16_t Port;
    const std::chrono::milliseconds ConnectTimeout;
    const std::chrono::milliseconds ReadTimeout;
    TFileDescriptor Socket;
    const TFileDescriptor WakeHandle; ///< eventfd that Abort signals
    std::atomic<bool> Aborted { false };
};
