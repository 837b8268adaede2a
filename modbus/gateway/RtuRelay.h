#pragma once
// One RTU request taken to a Modbus TCP server and its answer brought back as an RTU
// frame: the request's slave address becomes the unit identifier behind a header with
// the caller's transaction identifier, and the answer, framed by its length field and
// matched by its transaction identifier, goes back with a fresh CRC. The serial gateway
// and the RTU-over-TCP listener relay alike through this.
#include "common/net/TcpClient.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

/// The bytes of an RTU frame that are not its CRC: slave address, function code, data.
constexpr size_t RtuCrcSize = 2;
/// Slave address, function code and the CRC.
constexpr size_t MinRtuFrameLength = 4;
/// The largest RTU frame of the serial line, CRC included.
constexpr size_t MaxRtuFrameLength = 256;

/// Whether the frame (CRC included) is at least MinRtuFrameLength long and ends in its CRC.
bool HasGoodCrc(std::span<const uint8_t> Frame);

/// Relays Request (an RTU frame without its CRC) through Client (connected here when it
/// is not) under the next transaction identifier of TransactionID (counted up once the
/// client is connected), using IPBuffer (room for a whole Modbus TCP frame of
/// LengthFieldEnd + 260 bytes). Writes the RTU answer, CRC included, to the start of
/// RtuAnswer and returns its length; 0 when there is none: a broadcast (slave address
/// 0), or an answer that did not come within the client's read limit or could not be
/// used. Throws ESocketError when the server cannot be reached.
size_t RelayRtuRequest(TTcpClient& Client, std::atomic<uint16_t>& TransactionID, std::span<const uint8_t> Request,
    std::span<uint8_t> IPBuffer, std::span<uint8_t> RtuAnswer);
