#pragma once
// The real peers a gateway talks to in tests and benchmarks: a pseudo-terminal standing in
// for the serial line, and a small Modbus TCP server on 127.0.0.1 standing in for the
// program's own server. Every wait here is bounded by a deadline.
#include "modbus/ModbusTestSupport.h"
#include "support/PseudoTerminal.h"

#include "modbus/gateway/Gateway.h"
#include "modbus/wire/ModbusCRC.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace GatewayPeers {

using PtyPeers::ReadFor;
using PtyPeers::TBytes;
using PtyPeers::TClock;
using PtyPeers::TPty;
using PtyPeers::TPtyCable;
using PtyPeers::WriteAllTo;

/// Frame followed by its RTU CRC, low byte first.
inline TBytes WithCrc(TBytes Frame)
{
    const uint16_t crc = ModbusCRC16(Frame);
    Frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    Frame.push_back(static_cast<uint8_t>(crc >> 8));
    return Frame;
}

/// A Modbus TCP frame: MBAP header with Tid, then Unit and PDU.
inline TBytes Mbap(uint16_t Tid, const TBytes& UnitAndPdu)
{
    TBytes frame { static_cast<uint8_t>(Tid >> 8), static_cast<uint8_t>(Tid), 0, 0,
        static_cast<uint8_t>(UnitAndPdu.size() >> 8), static_cast<uint8_t>(UnitAndPdu.size()) };
    frame.reserve(frame.size() + UnitAndPdu.size());
    frame.insert(frame.end(), UnitAndPdu.begin(), UnitAndPdu.end());
    return frame;
}

/// Sends all of Bytes on a socket; false when the peer has gone.
inline bool SendAll(int Socket, const TBytes& Bytes)
{
    size_t done = 0;
    while (done < Bytes.size()) {
        const ssize_t n = ::send(Socket, Bytes.data() + done, Bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno != EINTR)
            return false;
        if (n > 0)
            done += static_cast<size_t>(n);
    }
    return true;
}

/// A small Modbus TCP server on 127.0.0.1: frames requests by their length field, keeps
/// every request it got, and answers what Responder returns (nothing for an empty answer;
/// CloseAfter ends the connection after sending). By default it serves 125 holding
/// registers (function codes 3 and 6, exception 2 beyond them, exception 1 for others).
class TModbusTestServer {
public:
    struct TAnswer {
        TBytes Bytes;
        bool CloseAfter = false;
        std::chrono::milliseconds PauseAfterHeader {}; ///< sends the body this much later
    };
    using TResponder = std::function<TAnswer(const TBytes& Request, size_t Index)>;

    TModbusTestServer()
    {
        for (uint16_t i = 0; i < Registers.size(); ++i)
            Registers[i] = static_cast<uint16_t>(0x1000 + i);
    }
    ~TModbusTestServer() { Stop(); }

    /// Listens on Port (0: any free one).
    void Start(uint16_t Port = 0)
    {
        Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(Listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(Port);
        if (::bind(Listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(Listener, 8) != 0)
            throw std::runtime_error("listen failed");
        socklen_t size = sizeof address;
        getsockname(Listener, reinterpret_cast<sockaddr*>(&address), &size);
        BoundPort = ntohs(address.sin_port);
        Wake = eventfd(0, EFD_CLOEXEC);
        Thread = std::thread([this] { Run(); });
    }

    /// Closes the listener and the connection.
    void Stop()
    {
        if (!Thread.joinable())
            return;
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(Wake, &one, sizeof one);
        Thread.join();
        ::close(Wake);
        ::close(Listener);
    }

    uint16_t Port() const { return BoundPort; }
    /// Serves every connection instead of letting a new one replace the old; before Start.
    void KeepEveryConnection() { KeepsEvery = true; }
    void SetResponder(TResponder Value)
    {
        std::lock_guard lock(Mutex);
        Responder = std::move(Value);
    }

    /// Waits until Count requests have come; false when they did not within the time.
    bool WaitForRequests(size_t Count, std::chrono::milliseconds Within = std::chrono::seconds(5))
    {
        std::unique_lock lock(Mutex);
        return Changed.wait_for(lock, Within, [&] { return Received.size() >= Count; });
    }
    bool WaitForConnections(size_t Count, std::chrono::milliseconds Within = std::chrono::seconds(5))
    {
        std::unique_lock lock(Mutex);
        return Changed.wait_for(lock, Within, [&] { return Accepted >= Count; });
    }
    std::vector<TBytes> Requests() const
    {
        std::lock_guard lock(Mutex);
        return Received;
    }

    /// The default answers: a register server for unit any.
    TAnswer Serve(const TBytes& Request)
    {
        const uint16_t tid = static_cast<uint16_t>(Request[0] << 8 | Request[1]);
        const uint8_t unit = Request[6];
        const uint8_t function = Request.size() > 7 ? Request[7] : 0;
        const auto word = [&](size_t At) { return static_cast<uint16_t>(Request[At] << 8 | Request[At + 1]); };
        const auto exception = [&](uint8_t Code) {
            return TAnswer { Mbap(tid, { unit, uint8_t(function | 0x80), Code }) };
        };
        if (function == 3 && Request.size() >= 12) {
            const uint16_t start = word(8), count = word(10);
            if (count == 0 || count > 125 || start + count > Registers.size())
                return exception(2);
            TBytes pdu { unit, 3, static_cast<uint8_t>(2 * count) };
            for (uint16_t i = 0; i < count; ++i) {
                pdu.push_back(static_cast<uint8_t>(Registers[start + i] >> 8));
                pdu.push_back(static_cast<uint8_t>(Registers[start + i]));
            }
            return { Mbap(tid, pdu) };
        }
        if (function == 6 && Request.size() >= 12) {
            const uint16_t at = word(8);
            if (at >= Registers.size())
                return exception(2);
            Registers[at] = word(10);
            return { Mbap(tid, TBytes(Request.begin() + 6, Request.end())) };
        }
        return exception(1);
    }

private:
    void Run()
    {
        // The gateway keeps one connection, and a new one replaces the old; a dispatcher
        // with several workers keeps one per worker, all served.
        std::vector<int> connections;
        std::vector<TBytes> pending;
        for (;;) {
            std::vector<pollfd> fds { { Wake, POLLIN, 0 }, { Listener, POLLIN, 0 } };
            for (const int connection : connections)
                fds.push_back({ connection, POLLIN, 0 });
            if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
                break;
            if (fds[0].revents != 0)
                break;
            for (size_t i = connections.size(); i-- > 0;)
                if (fds[i + 2].revents != 0 && !ReadFrom(connections[i], pending[i])) {
                    ::close(connections[i]);
                    connections.erase(connections.begin() + static_cast<ptrdiff_t>(i));
                    pending.erase(pending.begin() + static_cast<ptrdiff_t>(i));
                }
            if (fds[1].revents != 0) {
                if (!KeepsEvery && !connections.empty()) {
                    ::close(connections[0]);
                    connections.clear();
                    pending.clear();
                }
                connections.push_back(::accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC));
                pending.emplace_back();
                const int on = 1;
                setsockopt(connections.back(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                std::lock_guard lock(Mutex);
                ++Accepted;
                Changed.notify_all();
            }
        }
        for (const int connection : connections)
            ::close(connection);
    }

    // False when the connection has ended or is to be closed.
    bool ReadFrom(int Connection, TBytes& Pending)
    {
        uint8_t buffer[1024];
        const ssize_t n = ::recv(Connection, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        Pending.insert(Pending.end(), buffer, buffer + n);
        while (Pending.size() >= 6) {
            const size_t length = static_cast<size_t>(Pending[4] << 8 | Pending[5]);
            if (Pending.size() < 6 + length)
                break;
            const TBytes request(Pending.begin(), Pending.begin() + 6 + static_cast<ptrdiff_t>(length));
            Pending.erase(Pending.begin(), Pending.begin() + static_cast<ptrdiff_t>(request.size()));
            TResponder responder;
            size_t index;
            {
                std::lock_guard lock(Mutex);
                index = Received.size();
                Received.push_back(request);
                responder = Responder;
                Changed.notify_all();
            }
            const TAnswer answer = responder ? responder(request, index) : Serve(request);
            const size_t split = answer.PauseAfterHeader.count() > 0 ? std::min<size_t>(6, answer.Bytes.size()) : 0;
            if (split > 0) {
                if (!SendAll(Connection, TBytes(answer.Bytes.begin(), answer.Bytes.begin() + split)))
                    return false;
                std::this_thread::sleep_for(answer.PauseAfterHeader);
            }
            const bool sent
                = SendAll(Connection, TBytes(answer.Bytes.begin() + static_cast<ptrdiff_t>(split), answer.Bytes.end()));
            {
                std::lock_guard lock(Mutex);
                Changed.notify_all();
            }
            if (!sent || answer.CloseAfter)
                return false;
        }
        return true;
    }

    int Listener = -1;
    int Wake = -1;
    uint16_t BoundPort = 0;
    std::thread Thread;
    mutable std::mutex Mutex;
    std::condition_variable Changed;
    std::vector<TBytes> Received;
    size_t Accepted = 0;
    bool KeepsEvery = false;
    TResponder Responder;
    std::array<uint16_t, 125> Registers {};
};

} // namespace GatewayPeers
