#pragma once
// A TCP port that is free now, for a test that hands it to a server which binds it later.
// It is picked below the ephemeral range: there, any test's outgoing connection may take
// the port before the server binds it.
#include <cstdint>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

inline uint16_t FreePort()
{
    unsigned ephemeralLow = 32768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> ephemeralLow;
    const unsigned first = ephemeralLow > 11000 ? 10000 : ephemeralLow;
    const unsigned last = ephemeralLow > 11000 ? ephemeralLow - 1 : 65535;
    std::mt19937 random(std::random_device {}());
    std::uniform_int_distribution<unsigned> pick(first, last);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto port = static_cast<uint16_t>(pick(random));
        const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(port);
        const bool free = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(s);
        if (free)
            return port;
    }
    throw std::runtime_error("no free TCP port");
}
