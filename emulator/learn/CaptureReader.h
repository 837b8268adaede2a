#pragma once
// The TCP segments of a pcap or pcapng capture, read one packet at a time through libpcap:
// Ethernet (with VLAN tags), Linux cooked (SLL, SLL2), loopback and raw IP link types,
// IPv4 and IPv6. A packet that is not TCP over IP is passed over; one whose headers are
// cut short or inconsistent is counted as damaged and passed over too.
#include "common/net/TcpEndpoints.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

/// A capture that cannot be read: not a capture at all, or a file that breaks off.
class ECaptureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The address as text: dotted for IPv4, RFC 5952 for IPv6.
std::string EndpointAddressText(const TEndpoint& Endpoint);

namespace TcpFlag {
constexpr uint8_t Fin = 0x01, Syn = 0x02, Rst = 0x04, Ack = 0x10;
}

struct TCapturedSegment {
    TEndpoint Source;
    TEndpoint Destination;
    uint32_t Sequence = 0;
    uint8_t Flags = 0;
    const uint8_t* Payload = nullptr;
    size_t Length = 0;
    int64_t TimeUs = 0; ///< capture time, microseconds since 1970 (UTC)
};

/// Decodes one captured packet of the given pcap link type (DLT_*). Returns false for a
/// packet that is not TCP over IP; sets Damaged when its headers do not hold together.
bool DecodeTcpPacket(int LinkType, const uint8_t* Data, size_t Length, TCapturedSegment& Segment, bool& Damaged);

/// Reads a capture packet by packet and hands each TCP segment to OnSegment.
class TCaptureReader {
public:
    /// Throws ECaptureError naming the file when it is not a capture libpcap reads.
    explicit TCaptureReader(const std::string& FileName);
    /// The same for a capture held in memory (Data must outlive the reader).
    TCaptureReader(const uint8_t* Data, size_t Length);
    ~TCaptureReader();
    TCaptureReader(const TCaptureReader&) = delete;
    TCaptureReader& operator=(const TCaptureReader&) = delete;

    /// Reads to the end. Throws ECaptureError when the file breaks off inside a packet.
    void ReadAll(const std::function<void(const TCapturedSegment&)>& OnSegment);

    /// Packets passed over because their headers were damaged.
    uint64_t DamagedPackets() const { return Damaged; }

private:
    void Open(void* File);

    std::string Name;
    void* Handle = nullptr;
    int LinkType = 0;
    uint64_t Damaged = 0;
};
