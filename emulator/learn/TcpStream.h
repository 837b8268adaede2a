#pragma once
// One direction of a TCP connection as the bytes its sender wrote, in order, from the
// segments a capture holds: split or joined, out of order, sent twice. A capture that
// starts inside the connection starts the stream at its first segment. Segments ahead
// of a hole wait, up to MaxWaitingBytes; beyond that the hole is taken as lost and the
// stream goes on after it (the reader is told, to find its frames anew).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class TTcpStream {
public:
    static constexpr size_t MaxWaitingBytes = 64 * 1024;

    /// In-order bytes, and a hole that will not be filled.
    using TBytes = std::function<void(const uint8_t* Data, size_t Length)>;
    using THole = std::function<void()>;

    /// A segment of the stream; Syn marks the connection's first one (its data, if any,
    /// starts one past Sequence).
    void Add(
        uint32_t Sequence, bool Syn, const uint8_t* Data, size_t Length, const TBytes& OnBytes, const THole& OnHole);

private:
    void Deliver(uint32_t Sequence, const uint8_t* Data, size_t Length, const TBytes& OnBytes);
    void DeliverWaiting(const TBytes& OnBytes);

    bool Started = false;
    uint32_t Next = 0;
    // Segments after a hole, by their sequence number.
    std::map<uint32_t, std::vector<uint8_t>> Ahead;
    size_t Waiting = 0;
};
