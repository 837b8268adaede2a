#pragma once
// The two ends of a TCP connection as addresses and ports, for a record of its traffic.
#include <array>
#include <compare>
#include <cstdint>

/// One end: an IPv4 address (in the first four bytes) or an IPv6 address, and a port.
struct TEndpoint {
    std::array<uint8_t, 16> Address {};
    bool IPv4 = true;
    uint16_t Port = 0;

    auto operator<=>(const TEndpoint&) const = default;
};

/// A connection seen from the server: the client that connected and the server's own end.
struct TTcpEndpoints {
    TEndpoint Client;
    TEndpoint Server;

    auto operator<=>(const TTcpEndpoints&) const = default;
};
