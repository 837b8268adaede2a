// Cutting a connection's byte stream into frames by their length field.
#include "modbus/wire/ModbusFramer.h"
#include "modbus/ModbusTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Feeds Stream in pieces of Piece bytes and returns every complete frame, as hex.
std::vector<std::string> FramesOf(const std::vector<uint8_t>& Stream, size_t Piece)
{
    TModBusFramer framer;
    std::vector<std::string> frames;
    // Piece must be above zero, or the loop would not move on. The 37 bytes of ThreeFrames in
    // pieces of 13 go in as 13, 13 and 11, since the last piece is cut to what is left.
    for (size_t at = 0; at < Stream.size(); at += Piece) {
        framer.Feed(std::span(Stream).subspan(at, std::min(Piece, Stream.size() - at)));
        std::span<const uint8_t> frame;
        TFrameStatus status;
        // One piece can complete several frames, so Next is asked until it has no more. The frame
        // is only a view, so its text is taken before the framer is called again.
        while ((status = framer.Next(frame)) == TFrameStatus::Complete)
            frames.push_back(HexText(frame));
        // Running dry must read as NeedMore after every piece, the last one included, and not as
        // Broken.
        EXPECT_EQ(status, TFrameStatus::NeedMore);
    }
    return frames;
}

const char* const FrameA = "0001 0000 0006 01 03 0000 000A";
const char* const FrameB = "0002 0000 0002 01 07";
const char* const FrameC = "0003 0000 000B 01 10 0005 0002 04 1234 ABCD";
// The frames are 12, 8 and 17 bytes long: six up to the end of the length field, plus the 6, 2 and
// 11 it announces.
const std::vector<uint8_t> ThreeFrames = Hex(std::string(FrameA) + FrameB + FrameC);
const std::vector<std::string> ThreeFramesHex { HexText(Hex(FrameA)), HexText(Hex(FrameB)), HexText(Hex(FrameC)) };

} // namespace

TEST(ModbusFramer, PipelinedFramesComeOutInOrder)
{
    EXPECT_EQ(FramesOf(ThreeFrames, ThreeFrames.size()), ThreeFramesHex);
}

TEST(ModbusFramer, SplitFramesComeOutOnceWhole)
{
    // Pieces of 1, 2 and 5 split the header itself. One of 13 completes FrameA and brings the
    // first byte of FrameB with it.
    for (const size_t piece : { 1u, 2u, 5u, 7u, 13u })
        EXPECT_EQ(FramesOf(ThreeFrames, piece), ThreeFramesHex) << "pieces of " << piece;
}

TEST(ModbusFramer, ShortestAndLongestLengthsFrame)
{
    std::vector<uint8_t> longest = Hex("0001 0000 0107 01 10");
    // 0x0107 is 263, the longest length accepted, which makes a frame of 269 bytes.
    longest.resize(6 + 263, 0x5A);
    const char* const shortest = "0009 0000 0002 01 00";
    std::vector<uint8_t> stream = Hex(shortest);
    stream.insert(stream.end(), longest.begin(), longest.end());
    const auto frames = FramesOf(stream, stream.size());
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], HexText(Hex(shortest)));
    EXPECT_EQ(frames[1], HexText(longest));
}

class BadLengthTest : public ::testing::TestWithParam<const char*> { };

TEST_P(BadLengthTest, BreaksTheStreamForGood)
{
    TModBusFramer framer;
    framer.Feed(Hex("0001 0000 0006 01 03 0000 0001"));
    framer.Feed(Hex(GetParam()));
    std::span<const uint8_t> frame;
    EXPECT_EQ(framer.Next(frame), TFrameStatus::Complete); // the good frame before it still counts
    EXPECT_EQ(framer.Next(frame), TFrameStatus::Broken);
    // A good frame fed afterwards changes nothing: with one length unusable, the start of the next
    // frame is unknown.
    framer.Feed(Hex("0001 0000 0006 01 03 0000 0001"));
    EXPECT_EQ(framer.Next(frame), TFrameStatus::Broken);
}

// Only the header up to the length field is needed to know.
INSTANTIATE_TEST_SUITE_P(Lengths, BadLengthTest,
    ::testing::Values("0002 0000 0000", "0002 0000 0001 01", "0002 0000 0108 01 03", "0002 0000 FFFF"));

TEST(ModbusFramer, LimitsAreTheCallersOwn)
{
    // Longer than a serial line's frame holds, shorter than a request buffer.
    const std::vector<uint8_t> frame = [] {
        // 0x103 is 259, one more than the 258 that the narrow framer allows and within the 263 of
        // the default limits.
        std::vector<uint8_t> bytes = Hex("0001 0000 0103 01 03");
        bytes.resize(6 + 0x103, 0);
        return bytes;
    }();
    TModBusFramer wide;
    TModBusFramer narrow { 64, { 2, 258 } };
    std::span<const uint8_t> taken;
    wide.Feed(frame);
    narrow.Feed(frame);
    EXPECT_EQ(wide.Next(taken), TFrameStatus::Complete);
    EXPECT_EQ(narrow.Next(taken), TFrameStatus::Broken);
}
