/*
 * Reads a pcap or pcapng capture through libpcap and hands its TCP segments, one by one, to a
 * callback. Each packet loses its layers in turn: StripLinkHeader finds the IP version, StripIpv4
 * or StripIpv6 moves on to the TCP header, and DecodeTcpPacket fills the segment from there. The
 * strip helpers share one convention, advancing Data and shrinking Length together, with 0 for
 * traffic to pass over and -1 for a damaged packet. ReadAll counts the damaged ones and goes on,
 * but throws when the capture itself cannot be read further.
 */
#include "emulator/learn/CaptureReader.h"

#include "common/base/Translation.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <pcap/pcap.h>

namespace {

// Link types not every libpcap names.
constexpr int LinkLinuxSll2 = 276;
constexpr int LinkIpv4 = 228;
constexpr int LinkIpv6 = 229;

constexpr uint16_t EtherIpv4 = 0x0800, EtherIpv6 = 0x86DD, EtherVlan = 0x8100, EtherQinQ = 0x88A8;

uint16_t Be16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
uint32_t Be32(const uint8_t* p)
{
    // The casts matter: a first byte of 0x80 or more, promoted to int, would be shifted into the
    // sign bit.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// What a link header carries: 4 or 6 for IP of that version, 0 for anything else.
int IpVersionOfEtherType(uint16_t Type)
{
    return Type == EtherIpv4 ? 4 : Type == EtherIpv6 ? 6 : 0;
}

// The address family word of BSD loopback headers, in either byte order.
int IpVersionOfFamily(uint32_t Family)
{
    if (Family == 2)
        return 4;
    // AF_INET6 differs between the systems that write these captures.
    return Family == 10 || Family == 24 || Family == 28 || Family == 30 ? 6 : 0;
}

// Strips the link header: Data/Length then start at the IP header. Returns the IP version,
// 0 for other traffic, -1 for a header cut short.
int StripLinkHeader(int LinkType, const uint8_t*& Data, size_t& Length)
{
    auto skip = [&](size_t Bytes) {
        if (Length < Bytes)
            return false;
        Data += Bytes;
        Length -= Bytes;
        return true;
    };
    switch (LinkType) {
    case DLT_EN10MB: {
        if (Length < 14)
            return -1;
        uint16_t type = Be16(Data + 12);
        skip(14);
        // Tags may be stacked, so each pass removes one. Data is already past the 14 bytes, at the
        // tag's two control bytes, and the next type follows them at offset 2.
        while (type == EtherVlan || type == EtherQinQ) {
            if (Length < 4)
                return -1;
            type = Be16(Data + 2);
            skip(4);
        }
        return IpVersionOfEtherType(type);
    }
    case DLT_LINUX_SLL:
        if (Length < 16)
            return -1;
        {
            const uint16_t type = Be16(Data + 14);
            skip(16);
            return IpVersionOfEtherType(type);
        }
    case LinkLinuxSll2:
        if (Length < 20)
            return -1;
        {
            const uint16_t type = Be16(Data);
            skip(20);
            return IpVersionOfEtherType(type);
        }
    case DLT_NULL:
    case DLT_LOOP: {
        if (Length < 4)
            return -1;
        uint32_t family = 0;
        std::memcpy(&family, Data, 4);
        skip(4);
        const int version = IpVersionOfFamily(family);
        // The word was read in the host's order; if that gives no known family, it is tried
        // swapped. On a little-endian host the bytes 00 00 00 02 read as 0x02000000, and ntohl
        // makes 2 of them.
        return version != 0 ? version : IpVersionOfFamily(ntohl(family));
    }
    case DLT_RAW:
    case LinkIpv4:
    case LinkIpv6:
        if (Length < 1)
            return -1;
        // Raw IP has no link header, so the version comes from the first four bits and nothing is
        // skipped. Values other than 4 and 6 are passed over by DecodeTcpPacket.
        return Data[0] >> 4;
    default:
        return 0;
    }
}

// Leaves Data/Length on the TCP header. Returns 1 for TCP, 0 for other traffic, -1 for damage.
int StripIpv4(const uint8_t*& Data, size_t& Length, TCapturedSegment& Segment)
{
    if (Length < 20 || Data[0] >> 4 != 4)
        return -1;
    // The low four bits count 32-bit words: 5 means 20 bytes, the smallest valid header.
    const size_t headerLength = size_t(Data[0] & 0x0F) * 4;
    const size_t totalLength = Be16(Data + 2);
    // A packet that the capture stored only in part ends here too, as its total length exceeds the
    // bytes at hand.
    if (headerLength < 20 || totalLength < headerLength || totalLength > Length)
        return -1;
    // Fragments would need a reassembly of their own; Modbus frames never need one.
    if ((Be16(Data + 6) & 0x3FFF) != 0 || Data[9] != IPPROTO_TCP)
        return 0;
    // ReadAll reuses one segment, so the endpoints are reset first; otherwise bytes of an earlier
    // IPv6 address would remain behind the four copied here.
    Segment.Source = {};
    Segment.Destination = {};
    std::memcpy(Segment.Source.Address.data(), Data + 12, 4);
    std::memcpy(Segment.Destination.Address.data(), Data + 16, 4);
    Data += headerLength;
    // A 60-byte Ethernet frame leaves 46 bytes here; with a total length of 40 and a 20-byte
    // header, 20 remain and the 6 bytes of padding are dropped.
    Length = totalLength - headerLength; // without the Ethernet padding
    return 1;
}

int StripIpv6(const uint8_t*& Data, size_t& Length, TCapturedSegment& Segment)
{
    if (Length < 40 || Data[0] >> 4 != 6)
        return -1;
    const size_t payloadLength = Be16(Data + 4);
    // The IPv6 length field leaves out the fixed 40-byte header, unlike the total length of IPv4.
    if (payloadLength + 40 > Length)
        return -1;
    uint8_t next = Data[6];
    Segment.Source = { .IPv4 = false };
    Segment.Destination = { .IPv4 = false };
    std::memcpy(Segment.Source.Address.data(), Data + 8, 16);
    std::memcpy(Segment.Destination.Address.data(), Data + 24, 16);
    Data += 40;
    Length = payloadLength;
    // Hop-by-hop, routing and destination options go before the TCP header.
    while (next == 0 || next == 43 || next == 60) {
        if (Length < 8)
            return -1;
        // The length byte counts units of 8 bytes beyond the first 8, so 0 means 8 bytes and 1
        // means 16. The step is thus at least 8, and the loop must end.
        const size_t extension = (size_t(Data[1]) + 1) * 8;
        if (extension > Length)
            return -1;
        next = Data[0];
        Data += extension;
        Length -= extension;
    }
    return next == IPPROTO_TCP ? 1 : 0;
}

} // namespace

std::string EndpointAddressText(const TEndpoint& Endpoint)
{
    // Large enough for either family, and zeroed so that a failed conversion yields an empty text.
    char text[INET6_ADDRSTRLEN] = {};
    if (Endpoint.IPv4)
        inet_ntop(AF_INET, Endpoint.Address.data(), text, sizeof text);
    else
        inet_ntop(AF_INET6, Endpoint.Address.data(), text, sizeof text);
    return text;
}

// Returns true for any whole TCP header, also with an empty payload. Payload points into Data and
// is not a copy. On false the segment may be partly overwritten, and Damaged tells a broken packet
// from other traffic.
bool DecodeTcpPacket(int LinkType, const uint8_t* Data, size_t Length, TCapturedSegment& Segment, bool& Damaged)
{
    Damaged = false;
    int version = StripLinkHeader(LinkType, Data, Length);
    if (version == 4 || version == 6) {
        version = version == 4 ? StripIpv4(Data, Length, Segment) : StripIpv6(Data, Length, Segment);
        if (version == 1) {
            // The upper four bits of byte 12 give the header length in 32-bit words. Fewer than 20
            // bytes count as length 0, which keeps byte 12 from being read past the end.
            const size_t headerLength = Length >= 20 ? size_t(Data[12] >> 4) * 4 : 0;
            if (headerLength < 20 || headerLength > Length) {
                version = -1;
            } else {
                Segment.Source.Port = Be16(Data);
                Segment.Destination.Port = Be16(Data + 2);
                Segment.Sequence = Be32(Data + 4);
                Segment.Flags = Data[13];
                Segment.Payload = Data + headerLength;
                Segment.Length = Length - headerLength;
                return true;
            }
        }
    }
    Damaged = version < 0;
    return false;
}

TCaptureReader::TCaptureReader(const std::string& FileName)
    : Name(FileName)
{
    std::FILE* file = std::fopen(FileName.c_str(), "rb");
    if (!file)
        throw ECaptureError(Format(Tr("cannot open the capture '%s': %s"), FileName.c_str(), std::strerror(errno)));
    Open(file);
}

TCaptureReader::TCaptureReader(const uint8_t* Data, size_t Length)
    : Name("memory")
{
    // The stream reads straight from the caller's buffer, which must therefore outlive the reader.
    // Mode "rb" does not write, which is why the const can be cast away.
    std::FILE* file = Length > 0 ? fmemopen(const_cast<uint8_t*>(Data), Length, "rb") : nullptr;
    if (!file)
        throw ECaptureError(Format(Tr("'%s' is not a pcap or pcapng capture"), Name.c_str()));
    Open(file);
}

// Takes over the open FILE: once libpcap has accepted it, pcap_close closes it too.
void TCaptureReader::Open(void* File)
{
    char error[PCAP_ERRBUF_SIZE] = {};
    Handle
        = pcap_fopen_offline_with_tstamp_precision(static_cast<std::FILE*>(File), PCAP_TSTAMP_PRECISION_MICRO, error);
    if (!Handle) {
        // A refused file still belongs to this method, and the destructor does not run when a
        // constructor throws, so it has to be closed here.
        std::fclose(static_cast<std::FILE*>(File));
        throw ECaptureError(Format(Tr("'%s' is not a pcap or pcapng capture"), Name.c_str()));
    }
    LinkType = pcap_datalink(static_cast<pcap_t*>(Handle));
}

TCaptureReader::~TCaptureReader()
{
    pcap_close(static_cast<pcap_t*>(Handle));
}

// Reads on from the current position to the end of the capture, so a second call finds no packets.
// The payload lies in libpcap's buffer and is valid until the next packet is read; OnSegment must
// copy what it wants to keep.
void TCaptureReader::ReadAll(const std::function<void(const TCapturedSegment&)>& OnSegment)
{
    auto* pcap = static_cast<pcap_t*>(Handle);
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    TCapturedSegment segment;
    for (;;) {
        const int result = pcap_next_ex(pcap, &header, &data);
        if (result == PCAP_ERROR_BREAK)
            return;
        if (result != 1)
            throw ECaptureError(Format(Tr("the capture '%s' breaks off: %s"), Name.c_str(), pcap_geterr(pcap)));
        bool damaged = false;
        if (DecodeTcpPacket(LinkType, data, header->caplen, segment, damaged)) {
            // The fraction is in microseconds because Open asks for that precision. Widening
            // before the multiplication avoids overflow: 12 s and 500 us give 12000500.
            segment.TimeUs = int64_t(header->ts.tv_sec) * 1000000 + header->ts.tv_usec;
            OnSegment(segment);
        } else if (damaged) {
            ++Damaged;
        }
    }
}
