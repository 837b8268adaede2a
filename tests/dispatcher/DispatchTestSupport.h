#pragma once
// Peers for the dispatch server tests: stand-in emulators on consecutive loopback ports
// (the ports a dispatcher gives its rows), a front client that reads whole Modbus TCP
// frames, and a main thread that the test runs while it waits. Every wait is bounded.
#include "common/headless/HeadlessMainThread.h"
#include "modbus/GatewayPeers.h"
#include "support/FreePort.h"
#include "support/LoopbackClient.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace DispatchTest {

using GatewayPeers::Mbap;
using GatewayPeers::TBytes;
using GatewayPeers::TModbusTestServer;

/// A read of one holding register of Unit with transaction Tid.
inline TBytes ReadRequest(uint16_t Tid, uint8_t Unit, uint8_t Function = 3)
{
    return Mbap(Tid, { Unit, Function, 0, 0, 0, 1 });
}

/// The transaction identifier of a frame.
inline uint16_t Tid(const TBytes& Frame)
{
    return static_cast<uint16_t>(Frame.at(0) << 8 | Frame.at(1));
}

/// Reads one frame by its length field; what arrived when the time ran out or the peer closed.
inline TBytes ReceiveFrame(TLoopbackClient& Client, std::chrono::milliseconds Limit = std::chrono::seconds(5))
{
    TBytes frame = Client.Receive(6, Limit);
    if (frame.size() < 6)
        return frame;
    const TBytes body = Client.Receive(static_cast<size_t>(frame[4] << 8 | frame[5]), Limit);
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

/// An answer to a read that names the emulator that gave it (Tag) in its register.
inline TModbusTestServer::TResponder Tagged(uint8_t Tag)
{
    return [Tag](const TBytes& Request, size_t) {
        return TModbusTestServer::TAnswer { Mbap(Tid(Request), { Request[6], Request[7], 2, Tag, 0 }) };
    };
}

/// A port bound but never listening: connecting to it is refused.
class TDeadPort {
public:
    explicit TDeadPort(uint16_t Port)
        : Socket(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(Port);
        if (Socket < 0 || bind(Socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            if (Socket >= 0)
                close(Socket);
            throw std::runtime_error("port taken");
        }
    }
    ~TDeadPort() { close(Socket); }
    TDeadPort(const TDeadPort&) = delete;
    TDeadPort& operator=(const TDeadPort&) = delete;

private:
    const int Socket;
};

/// A port the system hands out for binding to port 0; free at that moment.
inline uint16_t PortPickedBySystem()
{
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(probe, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    close(probe);
    return ntohs(address.sin_port);
}

/// Emulators on Count consecutive ports from Base; row i is a server when Live[i], else a
/// port where nothing listens.
struct TEmulators {
    uint16_t Base = 0;
    std::vector<std::unique_ptr<TModbusTestServer>> Servers; ///< null for a dead row
    std::vector<std::unique_ptr<TDeadPort>> DeadPorts;

    explicit TEmulators(const std::vector<bool>& Live)
    {
        for (int attempt = 0; attempt < 50; ++attempt) {
            // Below the ephemeral range, where masters' closed connections wait out their
            // TIME-WAIT and could take a port of the range.
            Base = FreePort();
            if (Base + Live.size() > 65536)
                continue;
            try {
                for (size_t i = 0; i < Live.size(); ++i) {
                    const auto port = static_cast<uint16_t>(Base + i);
                    if (Live[i]) {
                        Servers.push_back(std::make_unique<TModbusTestServer>());
                        Servers.back()->KeepEveryConnection();
                        Servers.back()->Start(port);
                        Servers.back()->SetResponder(Tagged(static_cast<uint8_t>(i)));
                    } else {
                        Servers.push_back(nullptr);
                        DeadPorts.push_back(std::make_unique<TDeadPort>(port));
                    }
                }
                return;
            } catch (const std::runtime_error&) {
                Servers.clear();
                DeadPorts.clear();
            }
        }
        throw std::runtime_error("no free range of ports");
    }
};

/// Runs the main thread's work until Done holds or Limit passes; whether Done held.
inline bool PumpUntil(THeadlessMainThread& MainThread, const std::function<bool()>& Done,
    std::chrono::milliseconds Limit = std::chrono::seconds(5))
{
    const auto deadline = std::chrono::steady_clock::now() + Limit;
    while (!Done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        MainThread.WaitAndProcess(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace DispatchTest
