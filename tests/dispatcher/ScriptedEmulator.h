#pragma once
// An emulator the test plays by hand on a real loopback socket: it accepts the
// dispatcher's connections and reads and answers requests when, and in the order, the
// test says. Every wait is bounded.
#include "modbus/GatewayPeers.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace DispatchTest {

class TScriptedEmulator {
public:
    TScriptedEmulator()
        : Listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (Listener < 0 || bind(Listener, reinterpret_cast<sockaddr*>(&address), size) != 0
            || listen(Listener, 16) != 0 || getsockname(Listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("cannot listen");
        BoundPort = ntohs(address.sin_port);
    }
    ~TScriptedEmulator()
    {
        for (const int connection : Connections)
            close(connection);
        close(Listener);
    }
    TScriptedEmulator(const TScriptedEmulator&) = delete;
    TScriptedEmulator& operator=(const TScriptedEmulator&) = delete;

    uint16_t Port() const { return BoundPort; }

    /// The next connection of the dispatcher; -1 when none came within Limit.
    int Accept(std::chrono::milliseconds Limit = std::chrono::seconds(5))
    {
        pollfd wait { Listener, POLLIN, 0 };
        if (poll(&wait, 1, static_cast<int>(Limit.count())) <= 0)
            return -1;
        Connections.push_back(accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC));
        return Connections.back();
    }

    /// The next request on Connection, framed by its length field; empty when none came.
    static GatewayPeers::TBytes Read(int Connection, std::chrono::milliseconds Limit = std::chrono::seconds(5))
    {
        const auto deadline = GatewayPeers::TClock::now() + Limit;
        GatewayPeers::TBytes frame = GatewayPeers::ReadFor(Connection, 6, deadline);
        if (frame.size() < 6)
            return {};
        const auto body = GatewayPeers::ReadFor(Connection, static_cast<size_t>(frame[4] << 8 | frame[5]), deadline);
        frame.insert(frame.end(), body.begin(), body.end());
        return frame;
    }

    /// Answers Request with the register value Value, under the request's own identifier.
    static bool Answer(int Connection, const GatewayPeers::TBytes& Request, uint16_t Value)
    {
        const uint16_t tid = static_cast<uint16_t>(Request.at(0) << 8 | Request.at(1));
        return GatewayPeers::SendAll(Connection,
            GatewayPeers::Mbap(
                tid, { Request.at(6), 3, 2, static_cast<uint8_t>(Value >> 8), static_cast<uint8_t>(Value) }));
    }

private:
    const int Listener;
    uint16_t BoundPort = 0;
    std::vector<int> Connections;
};

} // namespace DispatchTest
