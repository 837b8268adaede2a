#pragma once
// A Modbus TCP master for the window tests: one request at a time over a real socket.
#include "support/LoopbackClient.h"

#include <cstdint>
#include <vector>

/// Writes one register (function 6) and returns the reply's bytes.
inline std::vector<uint8_t> WriteRegister(uint16_t Port, uint8_t Unit, uint16_t Address, uint16_t Value)
{
    TLoopbackClient client(Port);
    const std::vector<uint8_t> request { 0, 1, 0, 0, 0, 6, Unit, 6, uint8_t(Address >> 8), uint8_t(Address),
        uint8_t(Value >> 8), uint8_t(Value) };
    client.Send(request);
    return client.Receive(request.size());
}

/// Reads Count registers (function 3); the values, empty when no full answer came.
inline std::vector<uint16_t> ReadRegisters(uint16_t Port, uint8_t Unit, uint16_t Address, uint16_t Count)
{
    TLoopbackClient client(Port);
    client.Send(std::vector<uint8_t> {
        0, 2, 0, 0, 0, 6, Unit, 3, uint8_t(Address >> 8), uint8_t(Address), uint8_t(Count >> 8), uint8_t(Count) });
    const auto reply = client.Receive(9 + 2u * Count);
    std::vector<uint16_t> values;
    if (reply.size() != 9 + 2u * Count)
        return values;
    for (size_t i = 0; i < Count; ++i)
        values.push_back(static_cast<uint16_t>(reply[9 + 2 * i] << 8 | reply[10 + 2 * i]));
    return values;
}
