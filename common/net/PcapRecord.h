#pragma once
// The pcap file format with TCP segments made up around captured payloads: each record is
// an Ethernet frame holding an IPv4 or IPv6 packet holding one TCP segment, with correct
// lengths and checksums, so that capture tools dissect the payload as they would on a
// wire. The format is tiny and fixed: a 24-byte file header, then per record a 16-byte
// header (time stamp, lengths) and the frame. Numbers are little-endian.
#include "common/net/TcpEndpoints.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

constexpr size_t PcapFileHeaderSize = 24;

/// TCP header flags used in the made-up segments.
constexpr uint8_t TcpFin = 0x01;
constexpr uint8_t TcpSyn = 0x02;
constexpr uint8_t TcpPsh = 0x08;
constexpr uint8_t TcpAck = 0x10;

/// The file header: version 2.4, microsecond time stamps, Ethernet link type.
std::array<uint8_t, PcapFileHeaderSize> PcapFileHeader();

/// One TCP segment from From to To.
struct TTcpSegment {
    std::chrono::system_clock::time_point Time;
    TEndpoint From;
    TEndpoint To;
    bool FromClient = true; ///< which made-up hardware address sends it
    uint32_t Seq = 0;
    uint32_t Ack = 0;
    uint8_t Flags = 0;
    std::span<const uint8_t> Payload;
};

/// Appends the record of Segment (its header and the whole frame) to Out.
void AppendPcapRecord(std::vector<uint8_t>& Out, const TTcpSegment& Segment);

/// The Internet checksum of Bytes, continuing from the running Sum.
uint16_t InternetChecksum(std::span<const uint8_t> Bytes, uint32_t Sum = 0);
