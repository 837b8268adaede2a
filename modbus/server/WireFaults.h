#pragma once
// An answer sent wrong on purpose, each wrong in the one way a master must notice: another
// transaction id, another unit, another function code, junk before it, its last byte
// missing, sent twice, or sent in two pieces with a pause between them.
#include "common/net/TcpConnection.h"
#include "modbus/wire/ResponseFaultSettings.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <span>

/// The bytes sent before an answer with junk before it.
constexpr std::array<uint8_t, 4> WireJunk { 0xA5, 0x5A, 0xA5, 0x5A };

/// Sends Answer (a whole Modbus TCP frame) to Peer as Fault has it; between the pieces
/// of an answer in pieces, waits Pause (ended early by a close).
void WriteWithFault(
    TConnection& Peer, std::span<const uint8_t> Answer, TWireFault Fault, std::chrono::milliseconds Pause);
