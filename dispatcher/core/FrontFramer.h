#pragma once
// Cuts the byte stream of one front connection into Modbus TCP frames by the length field
// of their MBAP header: bytes that arrive together may hold several frames, and a frame
// may arrive in pieces. A length of 0, or above what the request buffer holds, means the
// stream can no longer be framed: the connection is closed.
#include "common/net/TcpConnection.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

// The Modbus TCP frame as the dispatcher sees it: a header of transaction identifier,
// protocol identifier and length field, then as many bytes as the length field counts
// (the unit identifier first).
namespace MbapFrame {

/// The header before the unit identifier.
constexpr size_t HeaderSize = 6;
/// The largest length field accepted: unit identifier, function code and data.
constexpr size_t MaxLength = 263;
/// A whole frame of the largest length.
constexpr size_t MaxSize = HeaderSize + MaxLength;

/// The length field of a frame that starts with at least HeaderSize bytes.
inline size_t LengthField(std::span<const uint8_t> Frame)
{
    return static_cast<size_t>(Frame[4] << 8 | Frame[5]);
}

} // namespace MbapFrame

class TFrontFramer {
public:
    /// How long one wait for bytes lasts before the connection's state is looked at again.
    static constexpr std::chrono::milliseconds ReadSlice { 1000 };

    /// The next complete frame, valid until the next call; empty once the connection has
    /// ended, or was closed here because its stream broke.
    std::span<const uint8_t> NextFrame(TTcpConnection& Connection);

private:
    // Room for two largest frames, so a read after a complete frame rarely needs a move.
    std::array<uint8_t, 2 * MbapFrame::MaxSize> Buffer {};
    size_t Begin = 0; ///< first byte not yet handed out
    size_t End = 0; ///< one past the last byte received
};
