#pragma once
// A plain UDP client on loopback for the datagram server's tests and bench, written against
// the socket API directly so it shares no code with what it tests. Every wait has a deadline.
#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <span>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

class TDatagramClient {
public:
    /// A socket that sends to and hears only 127.0.0.1:Port.
    explicit TDatagramClient(uint16_t Port)
        : Socket(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(Port);
        if (Socket < 0 || connect(Socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            if (Socket >= 0)
                close(Socket);
            throw std::runtime_error("no UDP socket");
        }
    }
    ~TDatagramClient() { close(Socket); }
    TDatagramClient(const TDatagramClient&) = delete;
    TDatagramClient& operator=(const TDatagramClient&) = delete;

    /// Sends Bytes as one datagram; false when the system refused it.
    bool Send(std::span<const uint8_t> Bytes) { return send(Socket, Bytes.data(), Bytes.size(), 0) >= 0; }

    /// The next datagram; empty when none came within Limit.
    std::vector<uint8_t> Receive(std::chrono::milliseconds Limit = std::chrono::seconds(5))
    {
        pollfd wait { Socket, POLLIN, 0 };
        if (poll(&wait, 1, static_cast<int>(Limit.count())) <= 0)
            return {};
        std::vector<uint8_t> bytes(2048);
        const ssize_t n = recv(Socket, bytes.data(), bytes.size(), 0);
        bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return bytes;
    }

private:
    const int Socket;
};
