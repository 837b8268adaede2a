#include "common/net/PcapRecord.h"

#include <algorithm>

namespace {

constexpr uint32_t PcapMagic = 0xA1B2C3D4; // microsecond time stamps
constexpr uint32_t LinkTypeEthernet = 1;
constexpr uint32_t SnapLength = 65535;
constexpr size_t EthernetHeaderSize = 14;
constexpr size_t IPv4HeaderSize = 20;
constexpr size_t IPv6HeaderSize = 40;
constexpr size_t TcpHeaderSize = 20;
constexpr uint8_t ProtocolTcp = 6;
constexpr uint8_t HopLimit = 64;
constexpr uint16_t TcpWindow = 65535;
// Locally administered addresses: the capture says which side sent a frame, not which card.
constexpr std::array<uint8_t, 6> ClientMac { 0x02, 0, 0, 0, 0, 0x01 };
constexpr std::array<uint8_t, 6> ServerMac { 0x02, 0, 0, 0, 0, 0x02 };

void PutLittle32(std::vector<uint8_t>& Out, uint32_t Value)
{
    for (int i = 0; i < 4; ++i)
        Out.push_back(static_cast<uint8_t>(Value >> (8 * i)));
}

void PutBig16(std::vector<uint8_t>& Out, uint16_t Value)
{
    Out.push_back(static_cast<uint8_t>(Value >> 8));
    Out.push_back(static_cast<uint8_t>(Value));
}

void PutBig32(std::vector<uint8_t>& Out, uint32_t Value)
{
    PutBig16(Out, static_cast<uint16_t>(Value >> 16));
    PutBig16(Out, static_cast<uint16_t>(Value));
}

void PutBytes(std::vector<uint8_t>& Out, std::span<const uint8_t> Bytes)
{
    Out.insert(Out.end(), Bytes.begin(), Bytes.end());
}

void SetBig16(std::vector<uint8_t>& Out, size_t At, uint16_t Value)
{
    Out[At] = static_cast<uint8_t>(Value >> 8);
    Out[At + 1] = static_cast<uint8_t>(Value);
}

std::span<const uint8_t> AddressBytes(const TEndpoint& End)
{
    return std::span(End.Address).first(End.IPv4 ? 4 : 16);
}

// The sum of the pseudo header that the TCP checksum covers.
uint32_t PseudoHeaderSum(const TTcpSegment& Segment, size_t TcpLength)
{
    std::vector<uint8_t> pseudo;
    PutBytes(pseudo, AddressBytes(Segment.From));
    PutBytes(pseudo, AddressBytes(Segment.To));
    if (Segment.From.IPv4) {
        pseudo.push_back(0);
        pseudo.push_back(ProtocolTcp);
        PutBig16(pseudo, static_cast<uint16_t>(TcpLength));
    } else {
        PutBig32(pseudo, static_cast<uint32_t>(TcpLength));
        PutBig32(pseudo, ProtocolTcp);
    }
    uint32_t sum = 0;
    for (size_t i = 0; i < pseudo.size(); i += 2)
        sum += static_cast<uint32_t>(pseudo[i] << 8 | pseudo[i + 1]);
    return sum;
}

} // namespace

std::array<uint8_t, PcapFileHeaderSize> PcapFileHeader()
{
    std::vector<uint8_t> header;
    PutLittle32(header, PcapMagic);
    PutLittle32(header, 2 | 4u << 16); // version 2.4: major, then minor, 16 bits each
    PutLittle32(header, 0); // time zone: UTC
    PutLittle32(header, 0); // accuracy of the time stamps
    PutLittle32(header, SnapLength);
    PutLittle32(header, LinkTypeEthernet);
    std::array<uint8_t, PcapFileHeaderSize> result;
    std::copy(header.begin(), header.end(), result.begin());
    return result;
}

uint16_t InternetChecksum(std::span<const uint8_t> Bytes, uint32_t Sum)
{
    for (size_t i = 0; i + 1 < Bytes.size(); i += 2)
        Sum += static_cast<uint32_t>(Bytes[i] << 8 | Bytes[i + 1]);
    if (Bytes.size() % 2 != 0)
        Sum += static_cast<uint32_t>(Bytes.back() << 8);
    while (Sum > 0xFFFF)
        Sum = (Sum & 0xFFFF) + (Sum >> 16);
    return static_cast<uint16_t>(~Sum);
}

void AppendPcapRecord(std::vector<uint8_t>& Out, const TTcpSegment& Segment)
{
    const bool v4 = Segment.From.IPv4;
    const size_t tcpLength = TcpHeaderSize + Segment.Payload.size();
    const size_t ipLength = (v4 ? IPv4HeaderSize : IPv6HeaderSize) + tcpLength;
    const size_t frameLength = EthernetHeaderSize + ipLength;

    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<microseconds>(Segment.Time.time_since_epoch());
    PutLittle32(Out, static_cast<uint32_t>(sinceEpoch.count() / 1000000));
    PutLittle32(Out, static_cast<uint32_t>(sinceEpoch.count() % 1000000));
    PutLittle32(Out, static_cast<uint32_t>(frameLength)); // bytes kept
    PutLittle32(Out, static_cast<uint32_t>(frameLength)); // bytes on the wire

    PutBytes(Out, Segment.FromClient ? ServerMac : ClientMac); // destination
    PutBytes(Out, Segment.FromClient ? ClientMac : ServerMac); // source
    PutBig16(Out, v4 ? 0x0800 : 0x86DD);

    const size_t ipStart = Out.size();
    if (v4) {
        Out.push_back(0x45); // version 4, 5 words of header
        Out.push_back(0);
        PutBig16(Out, static_cast<uint16_t>(ipLength));
        PutBig16(Out, 0); // identification: never fragmented
        PutBig16(Out, 0x4000); // do not fragment
        Out.push_back(HopLimit);
        Out.push_back(ProtocolTcp);
        PutBig16(Out, 0); // checksum, below
        PutBytes(Out, AddressBytes(Segment.From));
        PutBytes(Out, AddressBytes(Segment.To));
        SetBig16(Out, ipStart + 10, InternetChecksum(std::span(Out).subspan(ipStart, IPv4HeaderSize)));
    } else {
        PutBig32(Out, 0x60000000); // version 6, no traffic class, no flow label
        PutBig16(Out, static_cast<uint16_t>(tcpLength));
        Out.push_back(ProtocolTcp);
        Out.push_back(HopLimit);
        PutBytes(Out, AddressBytes(Segment.From));
        PutBytes(Out, AddressBytes(Segment.To));
    }

    const size_t tcpStart = Out.size();
    PutBig16(Out, Segment.From.Port);
    PutBig16(Out, Segment.To.Port);
    PutBig32(Out, Segment.Seq);
    PutBig32(Out, Segment.Ack);
    Out.push_back(static_cast<uint8_t>(TcpHeaderSize / 4 << 4));
    Out.push_back(Segment.Flags);
    PutBig16(Out, TcpWindow);
    PutBig16(Out, 0); // checksum, below
    PutBig16(Out, 0); // urgent pointer
    PutBytes(Out, Segment.Payload);
    SetBig16(
        Out, tcpStart + 16, InternetChecksum(std::span(Out).subspan(tcpStart), PseudoHeaderSum(Segment, tcpLength)));
}
