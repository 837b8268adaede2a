#pragma once
// Cuts an emulator link's byte stream into answers, and keeps it in step.
//
// An answer starts with a header that a request on the link holds: its transaction
// identifier, protocol identifier 0, a length within the limits, and the unit and function
// (or the function's exception) of that request. Bytes at the head of the stream that start
// no such header (a stray tail, the rest of a broken answer) are dropped one by one until
// one does, so a stray byte never makes the next answer its own. While no request waits on
// the link, whatever is buffered is dropped.
#include "modbus/wire/ModbusTypes.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class TAnswerStream {
public:
    /// Room for receives of up to LargestFeed bytes without allocating.
    explicit TAnswerStream(size_t LargestFeed);

    /// Appends received bytes.
    void Feed(std::span<const uint8_t> Bytes);
    /// Takes the next whole answer whose header Holds accepts into Frame (valid until the
    /// next Feed or Next), dropping the bytes before it; false when none is complete yet.
    /// Holds(Header) is given the first 8 bytes of a candidate.
    template <class THolds> bool Next(std::span<const uint8_t>& Frame, THolds&& Holds);
    /// Drops everything buffered.
    void Clear();
    /// Bytes dropped so far.
    uint64_t Dropped() const { return DroppedBytes; }

private:
    static constexpr size_t HeaderSize = FunctionCodeOffset + 1;

    std::vector<uint8_t> Pending;
    size_t Start = 0; ///< first byte of Pending not yet handed out or dropped
    uint64_t DroppedBytes = 0;
};

template <class THolds> bool TAnswerStream::Next(std::span<const uint8_t>& Frame, THolds&& Holds)
{
    for (;;) {
        const std::span<const uint8_t> rest = std::span(Pending).subspan(Start);
        if (rest.size() < HeaderSize)
            return false;
        const uint16_t length = GetWord(rest, RecLengthOffset);
        if (GetWord(rest, ProtocolIDOffset) == 0 && TcpFrameLimits.Admits(length) && Holds(rest.first(HeaderSize))) {
            const size_t size = LengthFieldEnd + length;
            if (rest.size() < size)
                return false;
            Frame = rest.first(size);
            Start += size;
            return true;
        }
        ++Start;
        ++DroppedBytes;
    }
}
