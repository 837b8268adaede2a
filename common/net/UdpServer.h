#pragma once
// A datagram server that knows nothing of the protocol it carries. One thread of its own
// receives every datagram on its port and hands each to the datagram event together with
// a connection that answers the datagram's sender; it shares nothing with a TCP server on
// the same port number, so a slow datagram never holds up a stream's request.
//
// A datagram has no connection: closing the sender ends nothing, and a held-back answer
// waits until its time has passed or the server stops, whichever comes first. An error
// escaping the event drops that datagram only. Before the thread sleeps on its socket it
// looks for the next datagram for the busy-poll time, as a TCP connection does. Start binds [::] with IPv4 mapped in
// where the system has IPv6, 0.0.0.0 otherwise; Stop wakes the thread and joins it.
#include "common/base/FileDescriptor.h"
#include "common/net/TcpConnection.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <sys/socket.h>
#include <sys/types.h>
#include <thread>

class TUdpServer {
public:
    /// One datagram, called on the server's thread; Sender writes to the datagram's sender.
    using TDatagramEvent = std::function<void(std::span<const uint8_t> Datagram, TConnection& Sender)>;
    /// The largest datagram taken whole; a longer one arrives cut to this size.
    static constexpr size_t MaxDatagram = 1500;

    explicit TUdpServer(TDatagramEvent OnDatagram);
    /// Stops.
    ~TUdpServer();
    TUdpServer(const TUdpServer&) = delete;
    TUdpServer& operator=(const TUdpServer&) = delete;

    /// Binds Port (0: the system's pick) of Address (empty: every address) and starts
    /// receiving; throws ESocketError when the port cannot be opened.
    void Start(uint16_t Port, const std::string& Address = {});
    /// Stops receiving, ends a held-back answer's wait and joins the thread, calling
    /// WhileWaiting again and again until it has ended: the event may wait for the caller's
    /// thread (a log line handed to the main thread).
    void Stop(const std::function<void()>& WhileWaiting = {});
    /// Whether it receives.
    bool Active() const { return Thread.joinable(); }
    /// The port bound since the last Start.
    uint16_t BoundPort() const { return Port; }

private:
    void Receive();
    /// The next datagram into Datagram and its sender into Address, polling for it for
    /// the busy-poll time when a poll slot is free; none when nothing came meanwhile.
    std::optional<ssize_t> TakeDatagram(std::span<uint8_t> Datagram, sockaddr_storage& Address, socklen_t& Size);

    const TDatagramEvent OnDatagram;
    TFileDescriptor Socket;
    TFileDescriptor Wake; ///< an eventfd that Stop signals
    std::thread Thread;
    uint16_t Port = 0;
    std::mutex StopLock;
    std::condition_variable StopSignal;
    std::atomic<bool> Stopping { false };
    bool Ended = false; ///< the thread has left Receive; under StopLock

    friend class TDatagramSender;
};
