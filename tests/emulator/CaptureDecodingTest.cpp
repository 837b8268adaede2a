/*
 * Checks the two steps that turn captured packets into a byte stream. The first half builds
 * packets byte by byte, wraps them in different link headers and expects the decoder to find the
 * same TCP segment, to pass over other traffic, and to flag broken headers. The second half feeds
 * a stream with segments that are reordered, repeated, overlapping or lost and compares what it
 * delivers with the bytes sent.
 */
#include "emulator/learn/CaptureReader.h"
#include "emulator/learn/TcpStream.h"

#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <cstring>

#include <string>
#include <vector>

namespace {

using TBytes = std::vector<uint8_t>;

// Builds a 20-byte header with numbers in network byte order. 0x50 puts 5 in the upper half of the
// byte, the header length in 32-bit words, so the payload starts at byte 20. Acknowledgement,
// checksum and urgent pointer stay zero.
TBytes TcpHeader(uint16_t From, uint16_t To, uint32_t Sequence, uint8_t Flags)
{
    return { uint8_t(From >> 8), uint8_t(From), uint8_t(To >> 8), uint8_t(To), uint8_t(Sequence >> 24),
        uint8_t(Sequence >> 16), uint8_t(Sequence >> 8), uint8_t(Sequence), 0, 0, 0, 0, 0x50, Flags, 0xFF, 0xFF, 0, 0,
        0, 0 };
}

// The total length counts the 20-byte header as well as Tcp. Protocol 6 is TCP; another number
// makes a packet the decoder should pass over. The header checksum stays zero, so these tests need
// a decoder that does not reject it.
TBytes Ipv4(const TBytes& Tcp, uint8_t Protocol = 6)
{
    const size_t length = 20 + Tcp.size();
    TBytes packet { 0x45, 0, uint8_t(length >> 8), uint8_t(length), 0, 0, 0x40, 0, 64, Protocol, 0, 0, 10, 0, 0, 5, 10,
        0, 0, 9 };
    packet.insert(packet.end(), Tcp.begin(), Tcp.end());
    return packet;
}

// Unlike IPv4, the length field counts only what follows the fixed 40-byte header. The loop writes
// two 16-byte addresses in one run: byte 15 ends the source, giving ::1, and byte 31 ends the
// destination, giving ::2.
TBytes Ipv6(const TBytes& Tcp)
{
    TBytes packet { 0x60, 0, 0, 0, uint8_t(Tcp.size() >> 8), uint8_t(Tcp.size()), 6, 64 };
    for (int i = 0; i < 32; ++i)
        packet.push_back(i == 15 ? 1 : i == 31 ? 2 : 0);
    packet.insert(packet.end(), Tcp.begin(), Tcp.end());
    return packet;
}

TBytes Joined(TBytes Head, const TBytes& Tail)
{
    Head.insert(Head.end(), Tail.begin(), Tail.end());
    return Head;
}

// A Modbus TCP request: transaction 1, protocol 0, 6 bytes to follow, unit 1, function 3, first
// address 0, count 2.
const TBytes Payload { 0, 1, 0, 0, 0, 6, 1, 3, 0, 0, 0, 2 };
// Must stay below Payload: constants at namespace scope in one source file are initialised in the
// order they are defined, and this one copies Payload.
const TBytes Tcp = Joined(TcpHeader(50000, 502, 1000, 0x18), Payload);

TEST(CaptureDecodingTest, EveryLinkTypeYieldsTheSegment)
{
    const TBytes ether { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x08, 0x00 };
    // The 0x8100 tag pushes the real EtherType four bytes further, behind the VLAN number 5.
    const TBytes vlan { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x81, 0x00, 0, 5, 0x08, 0x00 };
    const TBytes ether6 { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x86, 0xDD };
    // The cooked header is 16 bytes with the protocol in its last two, while version 2 has 20
    // bytes with the protocol in the first two. Hence index 14 here and indexes 0 and 1 below.
    TBytes sll(16, 0);
    sll[14] = 0x08;
    TBytes sll2(20, 0);
    sll2[0] = 0x86;
    sll2[1] = 0xDD;
    // The loopback header holds the address family in the byte order of the capturing host, so it
    // is copied from an integer. The OpenBSD variant is in network order and is written out as
    // bytes.
    const uint32_t inet = 2;
    TBytes null(4);
    std::memcpy(null.data(), &inet, 4);
    struct TCase {
        const char* Name;
        int LinkType;
        TBytes Packet;
        const char* Source;
    };
    const TCase cases[] = {
        { "Ethernet", DLT_EN10MB, Joined(ether, Ipv4(Tcp)), "10.0.0.5" },
        // Ethernet pads short frames: the IP length decides where the payload ends.
        { "Ethernet padded", DLT_EN10MB, Joined(Joined(ether, Ipv4(Tcp)), TBytes(6, 0xEE)), "10.0.0.5" },
        { "VLAN", DLT_EN10MB, Joined(vlan, Ipv4(Tcp)), "10.0.0.5" },
        { "Ethernet IPv6", DLT_EN10MB, Joined(ether6, Ipv6(Tcp)), "::1" },
        { "Linux cooked", DLT_LINUX_SLL, Joined(sll, Ipv4(Tcp)), "10.0.0.5" },
        { "Linux cooked v2", 276, Joined(sll2, Ipv6(Tcp)), "::1" },
        { "BSD loopback", DLT_NULL, Joined(null, Ipv4(Tcp)), "10.0.0.5" },
        { "OpenBSD loopback", DLT_LOOP, Joined({ 0, 0, 0, 2 }, Ipv4(Tcp)), "10.0.0.5" },
        { "raw IP", DLT_RAW, Ipv6(Tcp), "::1" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TCapturedSegment segment;
        // Starts as the opposite of what is expected, so the check also proves that the decoder
        // sets it.
        bool damaged = true;
        ASSERT_TRUE(DecodeTcpPacket(c.LinkType, c.Packet.data(), c.Packet.size(), segment, damaged));
        EXPECT_FALSE(damaged);
        EXPECT_EQ(EndpointAddressText(segment.Source), c.Source);
        EXPECT_EQ(segment.Source.Port, 50000);
        EXPECT_EQ(segment.Destination.Port, 502);
        EXPECT_EQ(segment.Sequence, 1000u);
        EXPECT_EQ(TBytes(segment.Payload, segment.Payload + segment.Length), Payload);
    }
}

// The decoder returns false for both kinds of packet; only the damaged flag tells traffic that is
// merely of another kind from a header that contradicts the bytes captured.
TEST(CaptureDecodingTest, OtherTrafficIsPassedOverAndBrokenHeadersCounted)
{
    const TBytes ether { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x08, 0x00 };
    TBytes longer = Ipv4(Tcp);
    // Raises the low byte of the total length from 52 (20 IP, 20 TCP, 12 payload) to 62.
    longer[3] += 10; // says more than was captured
    TBytes offset = Ipv4(Tcp);
    // A header length of 15 words means 60 bytes, but only 32 bytes follow the IP header.
    offset[20 + 12] = 0xF0; // a TCP header longer than the packet
    TBytes fragment = Ipv4(Tcp);
    fragment[6] = 0x20; // more fragments follow
    struct TCase {
        const char* Name;
        TBytes Packet;
        bool Damaged;
    };
    const TCase cases[] = {
        { "UDP", Joined(ether, Ipv4(Tcp, 17)), false },
        { "ARP", { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x08, 0x06, 0, 1 }, false },
        { "IP fragment", Joined(ether, fragment), false },
        { "Ethernet cut short", { 0, 0, 0, 0, 0 }, true },
        { "IP length beyond the packet", Joined(ether, longer), true },
        { "TCP header beyond the packet", Joined(ether, offset), true },
        { "IPv4 header cut short", Joined(ether, { 0x45, 0, 0 }), true },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TCapturedSegment segment;
        bool damaged = !c.Damaged;
        EXPECT_FALSE(DecodeTcpPacket(DLT_EN10MB, c.Packet.data(), c.Packet.size(), segment, damaged));
        EXPECT_EQ(damaged, c.Damaged);
    }
}

// The stream's bytes 0..N-1 cut into segments (offset, length), fed in the order given.
std::string Reassembled(uint32_t FirstSequence, const std::vector<std::pair<size_t, size_t>>& Segments,
    const std::string& Bytes, int* Holes = nullptr)
{
    TTcpStream stream;
    std::string out;
    // The addition wraps at 32 bits as TCP sequence numbers do: with a first sequence of
    // 0xFFFFFFF8, offset 12 is sent as sequence 4. Holes may be null, and then skipped gaps are
    // not counted.
    for (const auto& [offset, length] : Segments)
        stream.Add(
            FirstSequence + uint32_t(offset), false, reinterpret_cast<const uint8_t*>(Bytes.data()) + offset, length,
            [&](const uint8_t* Data, size_t Length) { out.append(reinterpret_cast<const char*>(Data), Length); },
            [&] { Holes && ++*Holes; });
    return out;
}

TEST(TcpStreamTest, SegmentsComeOutInTheSendersOrder)
{
    const std::string bytes = "0123456789abcdefghij";
    struct TCase {
        const char* Name;
        uint32_t First;
        std::vector<std::pair<size_t, size_t>> Segments;
    };
    // Each case covers the 20 bytes completely, so one expected string serves them all. In "held
    // twice" bytes 10 to 19 arrive twice while 2 to 9 are still awaited, and must come out once.
    const TCase cases[] = {
        { "in order", 1, { { 0, 5 }, { 5, 10 }, { 15, 5 } } },
        { "out of order", 1, { { 0, 5 }, { 15, 5 }, { 5, 10 } } },
        { "retransmitted", 1, { { 0, 5 }, { 0, 5 }, { 5, 15 }, { 5, 15 } } },
        { "overlapping", 1, { { 0, 8 }, { 5, 10 }, { 12, 8 } } },
        { "held twice", 1, { { 0, 2 }, { 10, 10 }, { 10, 10 }, { 2, 8 } } },
        { "across the wrap", 0xFFFFFFF8u, { { 0, 4 }, { 12, 8 }, { 4, 8 } } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Reassembled(c.First, c.Segments, bytes), bytes);
    }
}

TEST(TcpStreamTest, AHoleNeverFilledIsPassedOnceTooMuchWaits)
{
    const std::string bytes(TTcpStream::MaxWaitingBytes + 2000, 'x');
    int holes = 0;
    // Bytes 100..999 never come; what waits after them is let through once it is too much.
    const std::string out = Reassembled(7,
        { { 0, 100 }, { 1000, TTcpStream::MaxWaitingBytes }, { TTcpStream::MaxWaitingBytes + 1000, 1000 } }, bytes,
        &holes);
    // The second segment fills the waiting room exactly and the third overflows it. The gap is
    // then given up as one hole, and the output lacks only its 900 bytes, 100 to 999.
    EXPECT_EQ(holes, 1);
    EXPECT_EQ(out.size(), bytes.size() - 900);
}

} // namespace
