/*
 * Builds Modbus traffic by hand and follows it through the stages of learning a device. A splitter
 * cuts byte streams into frames, the conversations pair requests with answers from TCP segments,
 * and a learner collects such exchanges until a project file is written from them. Each stage is
 * fed directly with input made for it, so a failure points at one stage. The project tests write
 * into a temporary folder and read the files back, partly through the project's own open.
 */
#include "common/files/IniFile.h"
#include "common/files/TextFile.h"
#include "emulator/core/project/EmulatorProject.h"
#include "emulator/learn/DeviceLearner.h"
#include "emulator/learn/LearntProject.h"
#include "emulator/learn/ModbusConversations.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

using TBytes = std::vector<uint8_t>;

TBytes Mbap(uint16_t Transaction, uint8_t Unit, const TBytes& Pdu)
{
    // The length field counts the unit byte as well as the PDU, so the 5 bytes of ReadRequest give
    // 6. Only its low byte is filled, which limits the PDU to 254 bytes.
    TBytes frame { uint8_t(Transaction >> 8), uint8_t(Transaction), 0, 0, 0, uint8_t(Pdu.size() + 1), Unit };
    frame.insert(frame.end(), Pdu.begin(), Pdu.end());
    return frame;
}

TBytes Rtu(uint8_t Unit, const TBytes& Pdu)
{
    TBytes frame { Unit };
    frame.insert(frame.end(), Pdu.begin(), Pdu.end());
    // The CRC covers the unit and the PDU and is computed before its own bytes are added. It goes
    // out low byte first, the reverse of the numbers inside a PDU.
    const uint16_t crc = ModbusCrc(frame.data(), frame.size());
    frame.push_back(uint8_t(crc));
    frame.push_back(uint8_t(crc >> 8));
    return frame;
}

TBytes Joined(std::initializer_list<TBytes> Parts)
{
    TBytes joined;
    for (const TBytes& part : Parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// A PDU starts with the function code, followed by numbers with the high byte first. The first
// request reads 2 registers from 10, the second writes 0x1234 and 0x5678 to 4 and 5, and the third
// sets register 9 to 0xABCD.
const TBytes ReadRequest { 3, 0, 10, 0, 2 };
const TBytes WriteRequest { 16, 0, 4, 0, 2, 4, 0x12, 0x34, 0x56, 0x78 };
const TBytes SetRequest { 6, 0, 9, 0xAB, 0xCD };

// The PDUs of the frames split from Stream fed Chunk bytes at a time, and the damage counted.
std::pair<std::vector<TBytes>, uint64_t> Split(const TBytes& Stream, size_t Chunk, bool Request = true)
{
    // The framing starts as unknown, so the splitter has to tell Modbus/TCP from RTU by the bytes
    // alone.
    TFraming framing = TFraming::Unknown;
    TModbusFrameSplitter splitter(Request, framing);
    std::vector<TBytes> frames;
    // The last chunk is cut to what is left of the stream. PDUs are copied inside the callback, so
    // the result does not depend on how long a frame's bytes stay valid.
    for (size_t offset = 0; offset < Stream.size(); offset += Chunk)
        splitter.Add(Stream.data() + offset, std::min(Chunk, Stream.size() - offset),
            [&](const TModbusFrame& Frame) { frames.emplace_back(Frame.Pdu.begin(), Frame.Pdu.end()); });
    return { frames, splitter.DamagedFrames() };
}

TEST(ModbusFrameSplitterTest, FramesComeWholeHoweverTheStreamIsCut)
{
    const std::vector<TBytes> pdus { ReadRequest, WriteRequest, SetRequest };
    struct TCase {
        const char* Name;
        TBytes Stream;
    };
    const TCase cases[] = {
        { "Modbus/TCP", Joined({ Mbap(1, 1, ReadRequest), Mbap(2, 1, WriteRequest), Mbap(3, 1, SetRequest) }) },
        { "RTU", Joined({ Rtu(1, ReadRequest), Rtu(1, WriteRequest), Rtu(1, SetRequest) }) },
    };
    // Chunks range from single bytes to the whole stream, so cuts fall inside headers, data and
    // CRCs alike. The damage count must stay 0: a frame still waiting for its rest is not a
    // damaged one.
    for (const TCase& c : cases)
        for (size_t chunk = 1; chunk <= c.Stream.size(); ++chunk) {
            SCOPED_TRACE(std::string(c.Name) + ", chunks of " + std::to_string(chunk));
            EXPECT_EQ(Split(c.Stream, chunk), std::make_pair(pdus, uint64_t(0)));
        }
}

TEST(ModbusFrameSplitterTest, BytesOutOfStepAreSkippedAsOneDamagedFrame)
{
    const TBytes second = Mbap(2, 1, WriteRequest), third = Mbap(3, 1, SetRequest);
    const TBytes first = Mbap(1, 1, ReadRequest);
    TBytes badCrc = Rtu(1, ReadRequest);
    // One flipped bit in the CRC, with the length and all other bytes intact, so only the checksum
    // can give the frame away.
    badCrc.back() ^= 1;
    struct TCase {
        const char* Name;
        TBytes Stream;
        std::vector<TBytes> Pdus;
    };
    // The first stream begins at the length field of its first frame, so that frame cannot be
    // recognised. In the third, the stray bytes look like a header, but their protocol field is 1
    // where Modbus/TCP has 0. In each case the splitter has to find the next good frame by itself.
    const TCase cases[] = {
        { "starts inside a frame", Joined({ TBytes(first.begin() + 4, first.end()), second, third }),
            { WriteRequest, SetRequest } },
        { "garbage between frames", Joined({ first, { 0xFF, 0x00, 0x17 }, second, third }),
            { ReadRequest, WriteRequest, SetRequest } },
        { "a header that breaks the step", Joined({ first, { 0, 9, 0, 1, 0, 6, 1, 3 }, second, third }),
            { ReadRequest, WriteRequest, SetRequest } },
        { "RTU with a bad CRC", Joined({ badCrc, Rtu(1, WriteRequest), Rtu(1, SetRequest) }),
            { WriteRequest, SetRequest } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // However many bytes are skipped in one go, they count as a single damaged frame. Chunks
        // of 3 bytes make the search for the next frame work across cuts.
        EXPECT_EQ(Split(c.Stream, 3), std::make_pair(c.Pdus, uint64_t(1)));
    }
}

TEST(ModbusFrameSplitterTest, AHoleDropsTheFrameItCut)
{
    TFraming framing = TFraming::Unknown;
    TModbusFrameSplitter splitter(true, framing);
    std::vector<TBytes> frames;
    auto add = [&](const TBytes& Bytes, size_t From, size_t To) {
        splitter.Add(Bytes.data() + From, To - From,
            [&](const TModbusFrame& Frame) { frames.emplace_back(Frame.Pdu.begin(), Frame.Pdu.end()); });
    };
    const TBytes first = Mbap(1, 1, WriteRequest), second = Mbap(2, 1, ReadRequest);
    // Nine of the frame's 17 bytes: the 7 of the header and 2 of the PDU.
    add(first, 0, 9);
    // Without this call the splitter would take the first bytes of the next frame for the rest of
    // the cut one. The dropped start counts as one damaged frame.
    splitter.Hole();
    add(second, 0, second.size());
    EXPECT_EQ(frames, std::vector<TBytes> { ReadRequest });
    EXPECT_EQ(splitter.DamagedFrames(), 1u);
}

// Builds one TCP segment between a master and a device on port 502, with the direction given by
// FromMaster. MasterPort tells connections apart, so a test can open many of them from the same
// master address.
TCapturedSegment Segment(bool FromMaster, uint32_t Sequence, const TBytes& Payload, uint8_t Flags = TcpFlag::Ack,
    uint16_t MasterPort = 40000)
{
    TCapturedSegment segment;
    TEndpoint master { .Port = MasterPort }, device { .Port = 502 };
    master.Address[15] = 5;
    device.Address[15] = 9;
    segment.Source = FromMaster ? master : device;
    segment.Destination = FromMaster ? device : master;
    segment.Sequence = Sequence;
    segment.Flags = Flags;
    segment.Payload = Payload.data();
    segment.Length = Payload.size();
    return segment;
}

TEST(ModbusConversationsTest, AnswersPairWithTheirRequestsByTransaction)
{
    std::vector<std::pair<TBytes, TBytes>> exchanges;
    TModbusConversations conversations(502, [&](const TModbusExchange& Exchange) {
        exchanges.emplace_back(TBytes(Exchange.Request.begin(), Exchange.Request.end()),
            TBytes(Exchange.Answer.begin(), Exchange.Answer.end()));
    });
    const TBytes readAnswer { 3, 4, 0, 1, 0, 2 }, writeAnswer { 16, 0, 4, 0, 2 };
    const TBytes requests = Joined({ Mbap(1, 1, ReadRequest), Mbap(2, 1, WriteRequest), Mbap(4, 1, SetRequest) });
    // The device answers the second request first, in two segments, then one never asked.
    const TBytes answers = Joined({ Mbap(2, 1, writeAnswer), Mbap(1, 1, readAnswer), Mbap(3, 1, readAnswer) });
    conversations.Add(Segment(true, 100, requests));
    // The first 15 bytes hold the whole 12-byte write answer and 3 bytes of the next frame. The
    // second segment's sequence number, 7000 + 15, continues without a hole, so the cut frame can
    // be completed.
    conversations.Add(Segment(false, 7000, TBytes(answers.begin(), answers.begin() + 15)));
    conversations.Add(Segment(false, 7015, TBytes(answers.begin() + 15, answers.end())));
    // Other ports' traffic is not followed.
    TCapturedSegment other = Segment(true, 1, Mbap(9, 1, ReadRequest));
    other.Destination.Port = 503;
    conversations.Add(other);
    // Finish has to come before the counts are read, so that the request still waiting for its
    // answer is counted as unpaired.
    conversations.Finish();

    using TExchange = std::pair<TBytes, TBytes>;
    // Exchanges arrive in the order of the answers, so the write comes first although it was asked
    // second.
    EXPECT_EQ(exchanges, (std::vector<TExchange> { { WriteRequest, writeAnswer }, { ReadRequest, readAnswer } }));
    const TConversationCounts counts = conversations.Counts();
    EXPECT_EQ(counts.Conversations, 1u);
    EXPECT_EQ(counts.Exchanges, 2u);
    EXPECT_EQ(counts.Unpaired, 2u); // the answer to transaction 3, the request 4 left waiting
    EXPECT_EQ(counts.Damaged, 0u);
}

TEST(ModbusConversationsTest, TooManyConnectionsEndTheQuietestOne)
{
    uint64_t exchanges = 0;
    TModbusConversations conversations(502, [&](const TModbusExchange&) { ++exchanges; });
    const TBytes request = Mbap(1, 1, ReadRequest), answer = Mbap(1, 1, { 3, 4, 0, 1, 0, 2 });
    // The loop includes MaxConnections itself and so opens one connection more than are kept, each
    // from a port of its own and with one request waiting.
    for (size_t i = 0; i <= TModbusConversations::MaxConnections; ++i)
        conversations.Add(Segment(true, 1, request, TcpFlag::Ack, uint16_t(20000 + i)));
    // The newest connection is followed still; the first one was ended for it, so its
    // answer finds no request (and opens a connection, which ends the second one).
    conversations.Add(Segment(false, 1, answer, TcpFlag::Ack, uint16_t(20000 + TModbusConversations::MaxConnections)));
    conversations.Add(Segment(false, 1, answer, TcpFlag::Ack, 20000));
    conversations.Finish();
    // Of the MaxConnections + 1 requests one is answered and two end with their connections, which
    // leaves MaxConnections - 2 waiting at the end.
    EXPECT_EQ(exchanges, 1u);
    // The two ended requests, the answer to nothing, the requests waiting at the end.
    EXPECT_EQ(conversations.Counts().Unpaired, 3 + TModbusConversations::MaxConnections - 2);
}

// The result points to Master, which must therefore outlive it; the device is static for the same
// reason.
TModbusExchange Exchange(
    const TEndpoint& Master, uint8_t Unit, const TBytes& Request, const TBytes& Answer, int64_t Seconds)
{
    static const TEndpoint device { .Port = 1502 };
    // The time is in microseconds and lies the given seconds after noon: second 1 is 43201000000,
    // which the Info texts show as 12:00:01.
    return { .Master = &Master,
        .Device = &device,
        .Unit = Unit,
        .Request = Request,
        .Answer = Answer,
        .TimeUs = (12 * 3600 + Seconds) * 1000000 };
}

// Runs exchanges through the learner and the project writer, and keeps the folder so that tests
// can also read the files written beside the project.
class LearntProjectTest : public ::testing::Test {
protected:
    // An address has 16 bytes; an IPv4 one uses the first four, and the Info texts print it with
    // dots.
    LearntProjectTest()
    {
        Master.Address[0] = 10;
        Master.Address[3] = 5;
    }
    // Learns the exchanges, each at its second after 12:00:00, and writes unit 1's project.
    TIniFile Learn(const std::vector<std::tuple<uint8_t, TBytes, TBytes>>& Exchanges, bool Replay = false)
    {
        // Replay goes to the learner and to the writer, and both must get the same choice.
        TDeviceLearner learner(Replay);
        int64_t second = 0;
        for (const auto& [unit, request, answer] : Exchanges)
            learner.Add(Exchange(Master, unit, request, answer, ++second));
        // Kept in the fixture because the learner is gone once Learn returns.
        Mismatched = learner.Mismatched();
        // Only unit 1 is written, whatever other units were seen; at() throws if no exchange was
        // learnt for it.
        WriteLearntProject(learner.Units().at(1), 1, Folder / "learnt.RSIM", Replay);
        return TIniFile(Folder / "learnt.RSIM");
    }
    TEndpoint Master;
    TTempFolder Folder;
    uint64_t Mismatched = 0;
};

TEST_F(LearntProjectTest, TablesHoldWhatWasAnsweredOrWrittenLast)
{
    // The order matters, since a later exchange replaces what an earlier one left: holding 1 is
    // first 6, then 99. The mask write gives (7 & 0xF0) | (1 & 0x0F) = 1 for holding 2. Coil bytes
    // carry the first coil in the lowest bit, so 10100101 means coils 0, 2, 5 and 7, and the
    // second byte adds coil 8.
    const TIniFile ini = Learn({
        { 1, { 3, 0, 0, 0, 3 }, { 3, 6, 0, 5, 0, 6, 0, 7 } }, // holding 0..2 = 5, 6, 7
        { 1, { 6, 0, 1, 0, 99 }, { 6, 0, 1, 0, 99 } }, // holding 1 = 99
        { 1, { 22, 0, 2, 0, 0xF0, 0, 0x01 }, { 22, 0, 2, 0, 0xF0, 0, 0x01 } }, // (7 & F0) | (1 & ~F0)
        { 1, { 23, 0, 0, 0, 2, 0, 5, 0, 2, 4, 0, 11, 0, 12 }, { 23, 4, 0, 5, 0, 99 } }, // 5..6 = 11, 12
        { 1, { 1, 0, 0, 0, 10 }, { 1, 2, 0b10100101, 0b01 } }, // coils 0..9
        { 1, { 5, 0, 1, 0xFF, 0 }, { 5, 0, 1, 0xFF, 0 } }, // coil 1 on
        { 1, { 3, 0, 0, 0, 2 }, { 3, 6, 0, 1, 0, 2, 0, 3 } }, // says more than was asked: not learnt
        { 2, { 3, 0, 0, 0, 1 }, { 3, 2, 0, 77 } }, // another unit
    });
    EXPECT_EQ(Mismatched, 1u);
    EXPECT_EQ(ini.ReadInteger("Project", "ModbusSlave", 0), 1);
    EXPECT_EQ(ini.ReadInteger("Project", "TcpIpPort", 0), 1502);
    // The default functions and the two more the device answered.
    EXPECT_EQ(ini.ReadString("Project", "Functions", ""), "1-6,15,16,22,23");
    // No input register was read in these exchanges, so the project has no key for them.
    EXPECT_FALSE(ini.ValueExists("Project", "InputRegisters"));

    // Read back through the project's own open.
    TSlaveMemory memory;
    TSlaveMemory inputs;
    TSlaveTables tables(memory, inputs);
    TEmulatorSettings settings;
    TComSettings comSettings;
    TEventLog log("");
    std::string script;
    TRecentList recent;
    TEmulatorProject project(tables, settings, comSettings, log, script, "", recent, "regsim");
    project.Open(Folder / "learnt.RSIM");
    // The highest holding register seen is 6, which makes a table of 7. Registers 3 and 4 lie
    // inside it but never appeared, so they read 0.
    ASSERT_EQ(memory.NumRegisters(), 7);
    std::vector<uint16_t> registers(7);
    memory.GetRegisterValues(1, 7, registers.data());
    EXPECT_EQ(registers, (std::vector<uint16_t> { 5, 99, 1, 0, 0, 11, 12 }));
    ASSERT_EQ(memory.NumBits(), 10);
    // A plain array, because std::vector<bool> packs its bits and has no bools to point to.
    bool coils[10];
    memory.GetBitValues(1, 10, coils);
    EXPECT_EQ(std::vector<bool>(coils, coils + 10),
        (std::vector<bool> { true, true, true, false, false, true, false, true, true, false }));
    // Cell 2 is holding 1, and its Info lists each function that touched it, with the master and
    // time. The last read there is missing because its answer did not fit the request. Cell 4,
    // holding 3, was never touched and has no Info.
    EXPECT_EQ(memory.RegisterCell(2, InfoCol),
        "FC3 by 10.0.0.5, once, at 12:00:01; FC6 by 10.0.0.5, once, at 12:00:02; FC23 by 10.0.0.5, once, at "
        "12:00:04");
    EXPECT_EQ(memory.RegisterCell(4, InfoCol), "");
}

TEST_F(LearntProjectTest, RefusalsBecomeFunctionsAndGaps)
{
    // A refusal is the function code with the high bit set, followed by a reason. Reason 1 rejects
    // the function itself, so 0x85 takes 5 off the list and leaves no gap in the coils. Reason 2
    // rejects the addresses, so functions 2 and 3 stay and the tables get gaps.
    const TIniFile ini = Learn({
        { 1, { 3, 0, 0, 0, 3 }, { 3, 6, 0, 5, 0, 6, 0, 7 } },
        { 1, { 3, 0, 0, 0, 10 }, { 0x83, 2 } }, // 3..9 never answered
        { 1, { 3, 0, 8, 0, 4 }, { 0x83, 2 } }, // 8..11
        { 1, { 5, 0, 1, 0xFF, 0 }, { 0x85, 1 } }, // no coils written here
        { 1, { 23, 0, 0, 0, 1, 0, 0, 0, 1, 2, 0, 1 }, { 23, 2, 0, 1 } },
        { 1, { 2, 0, 4, 0, 2 }, { 0x82, 2 } },
        { 1, { 4, 0, 0, 0, 2 }, { 4, 4, 0, 1, 0, 2 } },
    });
    EXPECT_EQ(ini.ReadString("Project", "Functions", ""), "1-4,6,15,16,23");
    // Registers 0 to 2 did answer, so the refused read of 0..9 is blamed on 3..9. The refused
    // 8..11 overlaps that and extends the gap to 11.
    EXPECT_EQ(ini.ReadString("AccessMap", "Gaps.holding", ""), "3-11");
    EXPECT_EQ(ini.ReadString("AccessMap", "Gaps.discrete", ""), "4,5");
    EXPECT_FALSE(ini.ValueExists("AccessMap", "Gaps.coils"));
    EXPECT_EQ(ini.ReadString("Project", "InputRegisters", ""), "Own");
    // Addresses 0 and 1 were answered, which gives a table of 2.
    EXPECT_EQ(ini.ReadInteger("Project", "NumInputRegisters", 0), 2);
    const std::vector<std::string> input = ReadTextLines(Folder / "learnt.RSIM-I");
    // A heading and one row for each of the two registers are needed before the lines can be
    // indexed. Row 2 is address 1 with its value 2.
    ASSERT_GE(input.size(), 3u);
    EXPECT_EQ(input[0], "No;Value;Word;DWord;Float;Hex;Binary;Info");
    EXPECT_EQ(input[2].substr(0, 4), "1;2;");
}

TEST_F(LearntProjectTest, ReplayCoversThePointsThatChanged)
{
    // Holding 0 reads 5 each time and stays a plain value, while holding 1 and coil 3 change and
    // become replays.
    const TIniFile ini = Learn(
        {
            { 1, { 3, 0, 0, 0, 2 }, { 3, 4, 0, 5, 0, 6 } },
            { 1, { 3, 0, 0, 0, 2 }, { 3, 4, 0, 5, 0, 8 } },
            { 1, { 5, 0, 3, 0xFF, 0 }, { 5, 0, 3, 0xFF, 0 } },
            { 1, { 3, 0, 0, 0, 2 }, { 3, 4, 0, 5, 0, 6 } },
            { 1, { 5, 0, 3, 0, 0 }, { 5, 0, 3, 0, 0 } },
        },
        true);
    EXPECT_EQ(ini.ReadString("Generators", "holding:1", ""), "replay:loop=on");
    EXPECT_EQ(ini.ReadString("Generators", "coils:3", ""), "replay:loop=on");
    EXPECT_FALSE(ini.ValueExists("Generators", "holding:0"));
    const TReplaySeries series = ParseReplaySeries(ReadTextLines(Folder / "learnt.RSIM-V"));
    // Times count in milliseconds from the first exchange, so the third one, two seconds later, is
    // 2000. Coil 3 is first seen there and has no earlier sample. Holding 1 goes 6, 8, 6 in the
    // first, second and fourth exchange.
    const TReplaySeries expected {
        { { TMemoryTable::Coils, 3 }, { { 2000, 1 }, { 4000, 0 } } },
        { { TMemoryTable::HoldingRegisters, 1 }, { { 0, 6 }, { 1000, 8 }, { 3000, 6 } } },
    };
    EXPECT_EQ(series, expected);
}

TEST(RangesTextTest, NumbersJoinIntoRanges)
{
    // A dash needs at least three numbers in a row; two neighbours such as 15 and 16 keep their
    // comma.
    EXPECT_EQ(RangesText({}), "");
    EXPECT_EQ(RangesText({ 7 }), "7");
    EXPECT_EQ(RangesText({ 1, 2, 3, 4, 5, 6, 15, 16 }), "1-6,15,16");
    EXPECT_EQ(RangesText({ 0, 2, 3, 65535 }), "0,2,3,65535");
    EXPECT_EQ(RangesText({ 100, 101, 102, 300 }), "100-102,300");
}

} // namespace
