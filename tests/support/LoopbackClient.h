#pragma once
// A plain TCP client for the server tests, written against the socket API directly so it
// shares no code with what it tests. Every wait has a deadline.
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <span>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

/// Whether this machine can bind the IPv6 loopback address.
inline bool HasIPv6Loopback()
{
    const int s = socket(AF_INET6, SOCK_STREAM, 0);
    if (s < 0)
        return false;
    sockaddr_in6 address {};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    const bool ok = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return ok;
}

class TLoopbackClient {
public:
    using TClock = std::chrono::steady_clock;

    /// Connects to Host (numeric, IPv4 or IPv6) on Port; ReceiveBuffer > 0 shrinks the
    /// socket's receive buffer first, so a client that does not read fills up early.
    explicit TLoopbackClient(uint16_t Port, const std::string& Host = "127.0.0.1", int ReceiveBuffer = 0)
    {
        sockaddr_storage address {};
        socklen_t size = 0;
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        if (inet_pton(AF_INET, Host.c_str(), &v4->sin_addr) == 1) {
            v4->sin_family = AF_INET;
            v4->sin_port = htons(Port);
            size = sizeof *v4;
        } else if (inet_pton(AF_INET6, Host.c_str(), &v6->sin6_addr) == 1) {
            v6->sin6_family = AF_INET6;
            v6->sin6_port = htons(Port);
            size = sizeof *v6;
        } else {
            throw std::runtime_error("bad address " + Host);
        }
        Socket = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (Socket < 0)
            throw std::runtime_error("socket failed");
        if (ReceiveBuffer > 0)
            setsockopt(Socket, SOL_SOCKET, SO_RCVBUF, &ReceiveBuffer, sizeof ReceiveBuffer);
        const int on = 1;
        setsockopt(Socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (connect(Socket, reinterpret_cast<sockaddr*>(&address), size) != 0) {
            close(Socket);
            throw std::runtime_error("connect failed");
        }
    }

    ~TLoopbackClient()
    {
        if (Socket >= 0)
            close(Socket);
    }

    TLoopbackClient(const TLoopbackClient&) = delete;
    TLoopbackClient& operator=(const TLoopbackClient&) = delete;

    int Handle() const { return Socket; }

    /// Sends all of Bytes; false when the server has gone.
    bool Send(std::span<const uint8_t> Bytes)
    {
        while (!Bytes.empty()) {
            const ssize_t sent = send(Socket, Bytes.data(), Bytes.size(), MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent <= 0)
                return false;
            Bytes = Bytes.subspan(static_cast<size_t>(sent));
        }
        return true;
    }

    /// Sends what the socket takes without blocking; returns the bytes taken.
    size_t SendSome(std::span<const uint8_t> Bytes)
    {
        const ssize_t sent = send(Socket, Bytes.data(), Bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        return sent > 0 ? static_cast<size_t>(sent) : 0;
    }

    /// Receives Size bytes; fewer when the server closed the connection or Limit passed.
    std::vector<uint8_t> Receive(size_t Size, std::chrono::milliseconds Limit = std::chrono::seconds(5))
    {
        std::vector<uint8_t> bytes(Size);
        size_t got = 0;
        const auto deadline = TClock::now() + Limit;
        while (got < Size) {
            const ssize_t n = ReceiveBy(std::span(bytes).subspan(got), deadline);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        bytes.resize(got);
        return bytes;
    }

    /// True when the server ends the connection within Limit; bytes before the end are dropped.
    bool WaitClosed(std::chrono::milliseconds Limit = std::chrono::seconds(5))
    {
        const auto deadline = TClock::now() + Limit;
        uint8_t sink[4096];
        for (;;) {
            const ssize_t n = ReceiveBy(sink, deadline);
            if (n == 0)
                return true;
            if (n < 0)
                return errno != ETIMEDOUT;
        }
    }

    /// Ends the connection with a reset instead of an orderly close.
    void Reset()
    {
        const linger abort { 1, 0 };
        setsockopt(Socket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        close(Socket);
        Socket = -1;
    }

    /// Closes the sending side: the server sees the end of the stream.
    void ShutdownSend() { shutdown(Socket, SHUT_WR); }

private:
    // One recv by Deadline: > 0 bytes, 0 at the end of the stream, -1 with errno
    // (ETIMEDOUT when the deadline passed).
    ssize_t ReceiveBy(std::span<uint8_t> Buffer, TClock::time_point Deadline)
    {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - TClock::now());
            if (left.count() <= 0) {
                errno = ETIMEDOUT;
                return -1;
            }
            pollfd wait { Socket, POLLIN, 0 };
            if (poll(&wait, 1, static_cast<int>(left.count())) <= 0)
                continue;
            const ssize_t n = recv(Socket, Buffer.data(), Buffer.size(), 0);
            if (n < 0 && errno == EINTR)
                continue;
            return n;
        }
    }

    int Socket = -1;
};
