#pragma once
// Frames of RTU requests on a byte stream that has no silence between them (RTU over a
// TCP connection): the length of each request follows from its function code, and for the
// multiple writes from its byte count.
#include <cstddef>
#include <cstdint>
#include <span>

/// What the bytes at the start of a stream tell about its first request.
enum class TRtuLengthStatus {
    Known, ///< the request is Length bytes long, CRC included
    NeedMore, ///< more bytes must come before its length is known
    Unknown, ///< its function code has no fixed layout: the bytes at hand are the request
};

/// Looks at the first request of Bytes; sets Length when the status is Known.
TRtuLengthStatus RtuRequestLength(std::span<const uint8_t> Bytes, size_t& Length);
