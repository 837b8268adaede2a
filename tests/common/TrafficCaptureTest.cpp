// The pcap capture read back by a small reader of the test's own: records, the made-up
// TCP segments around each payload, and the file's renaming at its size limit.
#include "common/net/TrafficCapture.h"
#include "common/net/PcapRecord.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

// Reads from the highest byte down: D4 C3 B2 A1 gives 0xA1B2C3D4. The pcap headers are read this
// way, the packet headers inside them with Big.
uint32_t Little32(const std::string& Bytes, size_t At)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(Bytes[At + static_cast<size_t>(i)]);
    return value;
}

// Network byte order, for fields of up to four bytes: 08 00 with Size 2 gives 0x0800.
uint32_t Big(const std::string& Bytes, size_t At, int Size)
{
    uint32_t value = 0;
    for (int i = 0; i < Size; ++i)
        value = value << 8 | static_cast<uint8_t>(Bytes[At + static_cast<size_t>(i)]);
    return value;
}

// One TCP segment as the file holds it.
struct TSegment {
    bool IPv4;
    std::string Source; ///< address bytes
    uint16_t SourcePort;
    uint16_t DestinationPort;
    uint32_t Seq;
    uint32_t Ack;
    uint8_t Flags;
    std::string Payload;
    bool ChecksumsHold;
};

// Steps over the 24-byte file header, then takes records of a 16-byte header and a frame. It uses
// EXPECT throughout because ASSERT does not compile in a function that returns a value.
std::vector<TSegment> ReadCapture(const std::string& File)
{
    const std::string bytes = FileBytes(File);
    EXPECT_GE(bytes.size(), 24u);
    EXPECT_EQ(Little32(bytes, 0), 0xA1B2C3D4u);
    EXPECT_EQ(Little32(bytes, 20), 1u); // Ethernet
    std::vector<TSegment> segments;
    for (size_t at = 24; at + 16 <= bytes.size();) {
        // The captured length is at offset 8 and the original length at 12; equal values mean that
        // the frame was not cut short.
        const uint32_t length = Little32(bytes, at + 8);
        EXPECT_EQ(Little32(bytes, at + 12), length);
        const std::string frame = bytes.substr(at + 16, length);
        at += 16 + length;
        // The type follows the two six-byte Ethernet addresses. Whatever is not IPv4 is read as
        // IPv6.
        const uint32_t type = Big(frame, 12, 2);
        const bool v4 = type == 0x0800;
        const size_t ip = 14;
        // Fixed sizes: an IPv4 header without options, or an IPv6 header without extensions.
        const size_t tcp = ip + (v4 ? 20 : 40);
        const auto span = [&](size_t From, size_t Size) {
            return std::span(reinterpret_cast<const uint8_t*>(frame.data()) + From, Size);
        };
        // A checksum over data that holds its own checksum sums to zero.
        uint32_t pseudo = 0;
        // Source and destination lie side by side, at offset 12 in IPv4 and 8 in IPv6, so one loop
        // adds both as 16-bit words.
        const size_t addressSize = v4 ? 4 : 16;
        for (size_t i = 0; i < 2 * addressSize; i += 2)
            pseudo += Big(frame, ip + (v4 ? 12 : 8) + i, 2);
        // The protocol number of TCP and the segment's length complete the pseudo header. With
        // "request1" over IPv4 the frame has 14 + 20 + 20 + 8 = 62 bytes, so the length is 62 - 34
        // = 28.
        pseudo += 6 + static_cast<uint32_t>(frame.size() - tcp);
        // IPv6 headers carry no checksum, so there is nothing to check for them.
        const bool ipHolds = !v4 || InternetChecksum(span(ip, 20)) == 0;
        const bool tcpHolds = InternetChecksum(span(tcp, frame.size() - tcp), pseudo) == 0;
        segments.push_back(
            { v4, frame.substr(ip + (v4 ? 12 : 8), addressSize), static_cast<uint16_t>(Big(frame, tcp, 2)),
                static_cast<uint16_t>(Big(frame, tcp + 2, 2)), Big(frame, tcp + 4, 4), Big(frame, tcp + 8, 4),
                static_cast<uint8_t>(frame[tcp + 13]), frame.substr(tcp + 20), ipHolds && tcpHolds });
    }
    return segments;
}

TEndpoint V4(uint8_t A, uint8_t B, uint8_t C, uint8_t D, uint16_t Port)
{
    TEndpoint end;
    end.Address = { A, B, C, D };
    end.Port = Port;
    return end;
}

// The client comes first; its port 40001 is what tells the two directions apart when the segments
// are read back.
const TTcpEndpoints Master { V4(192, 0, 2, 7, 40001), V4(10, 0, 0, 1, 502) };

std::vector<uint8_t> Bytes(std::string_view Text)
{
    return { Text.begin(), Text.end() };
}

} // namespace

TEST(TrafficCapture, EachConnectionOpensRunsOnAndEndsAsOneTcpStream)
{
    TTempFolder temp;
    TTrafficCapture capture;
    capture.Start(temp / "run.pcap", 1 << 20);
    EXPECT_TRUE(capture.Capturing());
    TTcpEndpoints v6 { {}, {} };
    v6.Client.IPv4 = v6.Server.IPv4 = false;
    v6.Client.Address[15] = 1;
    v6.Server.Address[15] = 1;
    v6.Client.Port = 40002;
    v6.Server.Port = 1502;
    capture.Record(Master, true, Bytes("request1"));
    capture.Record(v6, true, Bytes("six"));
    capture.Record(Master, false, Bytes("answer1"));
    capture.Record(Master, true, Bytes("req2"));
    capture.Ended(Master);
    const TCaptureSummary summary = capture.Stop();
    EXPECT_FALSE(capture.Capturing());
    EXPECT_TRUE(summary.Started);
    EXPECT_FALSE(capture.Stop().Started);
    EXPECT_EQ(summary.Dropped, 0u);
    EXPECT_EQ(summary.Error, "");
    // Must leave no trace: the segment counts below would show it.
    capture.Record(Master, true, Bytes("after the stop"));

    const auto segments = ReadCapture(temp / "run.pcap");
    std::vector<std::string> master;
    for (const TSegment& s : segments) {
        EXPECT_TRUE(s.ChecksumsHold);
        // Flags are 2 SYN, 16 ACK, 18 both, 24 PSH with ACK, 17 FIN with ACK. A SYN counts as one,
        // so the client's data starts at 1001; "request1" takes it to 1009 and "req2" to 1013.
        // "answer1" takes the server from 5001 to 5008, and each FIN adds one more.
        if (s.IPv4)
            master.push_back((s.SourcePort == 40001 ? "c " : "s ") + std::to_string(s.Flags) + " "
                + std::to_string(s.Seq) + " " + std::to_string(s.Ack) + (s.Payload.empty() ? "" : " " + s.Payload));
    }
    // SYN, SYN-ACK, ACK, then the data with sequence numbers that count its bytes, then the close.
    EXPECT_THAT(master,
        ::testing::ElementsAre("c 2 1000 0", "s 18 5000 1001", "c 16 1001 5001", "c 24 1001 5001 request1",
            "s 24 5001 1009 answer1", "c 24 1009 5008 req2", "s 17 5008 1013", "c 17 1013 5009", "s 16 5009 1014"));
    // Three handshake segments and one payload; this connection was not reported as ended, so it
    // has no close.
    ASSERT_EQ(segments.size(), master.size() + 4);
    // The other connection's handshake follows the first payload, then its own payload.
    EXPECT_EQ(segments[7].Payload, "six");
    EXPECT_FALSE(segments[7].IPv4);
    EXPECT_EQ(segments[7].DestinationPort, 1502);
    EXPECT_EQ(segments[7].Source, std::string(15, '\0') + '\1');
}

TEST(TrafficCapture, AFileAtItsLimitIsRenamedAndANewOneBegunAndARestartGoesOn)
{
    TTempFolder temp;
    const std::string file = temp / "long.pcap";
    EXPECT_EQ(TTrafficCapture::RotatedName(file), temp / "long.1.pcap");
    EXPECT_EQ(TTrafficCapture::RotatedName("/x/cap"), "/x/cap.1");
    // Each payload makes a record of 16 + 54 + 100 = 170 bytes, so a file holds at most 23 of them
    // and 200 force several renamings.
    constexpr uint64_t limit = 4096;
    TTrafficCapture capture;
    capture.Start(file, limit);
    const std::vector<uint8_t> payload(100, 0x55);
    for (int i = 0; i < 200; ++i)
        capture.Record(Master, i % 2 == 0, payload);
    capture.Stop();
    ASSERT_TRUE(std::filesystem::exists(temp / "long.1.pcap"));
    // Several renamings still leave a single older file: the name is replaced, not numbered on.
    EXPECT_FALSE(std::filesystem::exists(temp / "long.1.1.pcap"));
    for (const std::string& name : { file, temp / "long.1.pcap" }) {
        EXPECT_LE(std::filesystem::file_size(name), limit) << name;
        EXPECT_FALSE(ReadCapture(name).empty()) << name;
    }
    // The newest file goes on where the stream stood: its first segment carries data.
    const auto newest = ReadCapture(file);
    const size_t before = newest.size();
    // A handshake segment would have an empty payload here.
    EXPECT_EQ(newest.front().Payload.size(), payload.size());

    capture.Start(file, limit);
    capture.Record(Master, true, Bytes("again"));
    capture.Stop();
    const auto continued = ReadCapture(file);
    // The count before plus four shows that the restart appended to the file instead of beginning
    // it anew.
    ASSERT_EQ(continued.size(), before + 4); // a new handshake, then the payload
    EXPECT_EQ(continued.back().Payload, "again");
}

TEST(TrafficCapture, AFileOfAnotherKindIsBegunAnewAndOneThatCannotBeOpenedThrows)
{
    TTempFolder temp;
    const std::string file = temp / "other.pcap";
    {
        // The inner block closes the stream, so its bytes are in the file before Start looks at
        // it.
        std::ofstream out(file, std::ios::binary);
        out << "not a capture at all";
    }
    TTrafficCapture capture;
    capture.Start(file, 1 << 20);
    capture.Record(Master, true, Bytes("x"));
    capture.Stop();
    // Three handshake segments and the payload: the old text is gone, and Stop adds no closing
    // segments for a connection still open.
    EXPECT_EQ(ReadCapture(file).size(), 4u);
    EXPECT_THROW(capture.Start(temp / "no-such-folder/x.pcap", 1 << 20), std::runtime_error);
    EXPECT_FALSE(capture.Capturing());
}
