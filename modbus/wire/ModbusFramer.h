#pragma once
// Cuts the byte stream of one connection into Modbus TCP frames by their length field.
//
// Received bytes are fed in as they come; Next hands out every complete frame in order
// and says when the rest of a frame is still missing. A length field outside the limits
// (by default below 2, or above 263: more than a request buffer holds) cannot start a
// frame we take, and nothing after it can be trusted: the stream is broken and stays so.
#include "modbus/wire/ModbusTypes.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

/// What Next found.
enum class TFrameStatus { Complete, NeedMore, Broken };

class TModBusFramer {
public:
    /// Ready for feeds of up to LargestFeed bytes without allocating; frames within Limits.
    explicit TModBusFramer(size_t LargestFeed = 4096, TFrameLimits Limits = TcpFrameLimits);

    /// Appends received bytes.
    void Feed(std::span<const uint8_t> Bytes);

    /// Takes the next complete frame into Frame (valid until the next Feed or Next).
    TFrameStatus Next(std::span<const uint8_t>& Frame);
    /// Bytes fed that no frame handed out has taken yet.
    size_t Held() const { return Pending.size() - Start; }

private:
    const TFrameLimits Limits;
    std::vector<uint8_t> Pending;
    size_t Start = 0; ///< first byte of Pending not yet handed out
    bool Broken = false;
};
