#pragma once
// Modbus over UDP: one datagram carries one request with its Modbus TCP header, and its
// answer goes back to the datagram's sender as one datagram, through the same request
// step as a TCP frame (faults, unit check, events).
#include "common/net/TcpConnection.h"
#include "modbus/server/ModBusServer.h"

#include <cstdint>
#include <span>

/// Whether Datagram is one whole Modbus TCP frame: its length field counts exactly the
/// bytes after it, within the TCP frame limits.
bool IsWholeFrame(std::span<const uint8_t> Datagram);

/// Serves Datagram through Server's request step when it is one whole frame; drops it
/// unanswered otherwise. Throws what ServeRequest throws.
void ServeDatagram(TModBusServer& Server, std::span<const uint8_t> Datagram, TConnection& Sender);
