// The functions beyond 1 to 6, 15 and 16, through the request step over a memory kept here:
// what each request is answered with, what it leaves in the memory, and the counters.
#include "modbus/ModbusTestSupport.h"
#include "modbus/server/ModBusServer.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// A frame of transaction 1 for Unit: its header, then the PDU given as hex.
std::string Frame(std::string_view Pdu, uint8_t Unit = 1)
{
    const std::vector<uint8_t> pdu = Hex(Pdu);
    std::vector<uint8_t> frame { 0, 1, 0, 0, 0, static_cast<uint8_t>(pdu.size() + 1), Unit };
    frame.insert(frame.end(), pdu.begin(), pdu.end());
    return HexText(frame);
}

TDeviceIdentity SampleIdentity()
{
    return { .VendorName = "Acme",
        .ProductCode = "P1",
        .MajorMinorRevision = "1.2",
        .ProductName = "Sim",
        .Extended = { { 128, "X" } } };
}

// 200 registers, register n holding 1000 hex + n, and 200 coils, every third one on from
// coil 1; register 50 heads a queue of 3, register 60 one of 32, register 70 an
// empty one, register 199 one of 5.
class FunctionAnswersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (size_t n = 1; n < Registers.size(); ++n) {
            Registers[n] = static_cast<uint16_t>(0x1000 + n);
            Coils[n] = n % 3 == 1;
        }
        Registers[50] = 3;
        Registers[60] = 32;
        Registers[70] = 0;
        Registers[199] = 5;
        Server.SetOnReadHoldingRegisters(
            [this](TConnection&, int32_t RegNr, int32_t Count, TModRegisterData& Data, const TModBusRequestBuffer&) {
                std::copy_n(Registers.begin() + RegNr, Count, Data.begin());
            });
        Server.SetOnWriteRegisters(
            [this](TConnection&, int32_t RegNr, int32_t Count, const TModRegisterData& Data,
                const TModBusRequestBuffer&) { std::copy_n(Data.begin(), Count, Registers.begin() + RegNr); });
        Server.SetOnReadCoils(
            [this](TConnection&, int32_t RegNr, int32_t Count, TModCoilData& Data, const TModBusRequestBuffer&) {
                std::copy_n(Coils.begin() + RegNr, Count, Data.begin());
            });
        Server.SetOnInvalidFunction([this](TConnection&, uint8_t FunctionCode, const TModBusRequestBuffer&) {
            Invalid.push_back(FunctionCode);
        });
        Serve(Options);
        Server.SetActive(true);
    }

    void Serve(TModBusServerOptions Value)
    {
        Server.SetDefaultPort(0);
        Server.SetOptions(std::move(Value));
    }

    // The answer to the frame of Pdu, its PDU as hex; "" when there is none.
    std::string Ask(std::string_view Pdu, uint8_t Unit = 1)
    {
        Connection.Written.clear();
        Server.ServeRequest(Hex(Frame(Pdu, Unit)), Connection);
        if (Connection.Written.empty())
            return "";
        EXPECT_EQ(Connection.Written.size(), 1u);
        const std::vector<uint8_t>& reply = Connection.Written.back();
        // The header is the request's, its length field the bytes after it.
        EXPECT_EQ(HexText(std::span(reply).first(7)), Frame(HexText(std::span(reply).subspan(7)), Unit).substr(0, 14));
        return HexText(std::span(reply).subspan(7));
    }

    std::array<uint16_t, 201> Registers {};
    std::array<bool, 201> Coils {};
    std::vector<uint8_t> Invalid;
    TModBusServerOptions Options {
        .MaxRegister = 201, .MaxCoil = 201, .Functions = TFunctionSet::Every(), .Identity = SampleIdentity()
    };
    TModBusServer Server;
    TFakeConnection Connection;
};

struct TFunctionCase {
    const char* Name;
    const char* Request; ///< the PDU
    const char* Reply; ///< the PDU answered
    int Register = 0; ///< not 0: the register that must then hold Value
    uint16_t Value = 0;
};

void PrintTo(const TFunctionCase& Case, std::ostream* Out)
{
    *Out << Case.Request;
}

class FunctionCaseTest : public FunctionAnswersTest, public ::testing::WithParamInterface<TFunctionCase> { };

TEST_P(FunctionCaseTest, Answers)
{
    const TFunctionCase& c = GetParam();
    EXPECT_EQ(Ask(c.Request), HexText(Hex(c.Reply)));
    if (c.Register != 0) {
        EXPECT_EQ(Registers[c.Register], c.Value);
    }
    EXPECT_TRUE(Invalid.empty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Registers, FunctionCaseTest, ::testing::ValuesIn(std::vector<TFunctionCase>{
    //  name                     request: fc data                        reply: fc data                      register, value
    {"ExceptionStatusFirstCoils", "07",                                   "07 49"},
    {"MaskWrite",                "16 0004 F2F2 2525",                     "16 0004 F2F2 2525",                  5, 0x1505},
    {"MaskWriteAndMaskAllOnes",  "16 0004 FFFF 00FF",                     "16 0004 FFFF 00FF",                  5, 0x1005},
    {"MaskWriteLastRegister",    "16 00C7 0000 BEEF",                     "16 00C7 0000 BEEF",                  200, 0xBEEF},
    {"MaskWritePastTheLast",     "16 00C8 0000 0001",                     "96 02"},
    {"ReadWriteWritesFirst",     "17 0000 0002 0001 0001 02 ABCD",        "17 04 1001 ABCD",                    2, 0xABCD},
    {"ReadWriteReadZero",        "17 0000 0000 0000 0001 02 0000",        "97 03"},
    {"ReadWriteReadAbove125",    "17 0000 007E 0000 0001 02 0000",        "97 03"},
    {"ReadWriteWriteZero",       "17 0000 0001 0000 0000 00",             "97 03"},
    {"ReadWriteWriteAbove121",   "17 0000 0001 0000 007A F4",             "97 03"},
    {"ReadWriteByteCountWrong",  "17 0000 0001 0000 0001 04 0000",        "97 03",                              1, 0x1001},
    {"ReadWriteReadPastTheLast", "17 00C4 0005 0000 0001 02 0000",        "97 02",                              1, 0x1001},
    {"ReadWriteWritePastTheLast","17 0000 0001 00C7 0002 04 0000 0000",   "97 02",                              200, 0x10C8},
    {"FifoQueue",                "18 0031",                               "18 0008 0003 1033 1034 1035"},
    {"FifoQueueEmpty",           "18 0045",                               "18 0002 0000"},
    {"FifoQueueAbove31",         "18 003B",                               "98 03"},
    {"FifoQueuePastTheLast",     "18 00C6",                               "98 02"},
    {"FifoPointerPastTheLast",   "18 00C8",                               "98 02"},
}), [](const auto& Info) { return Info.param.Name; });

INSTANTIATE_TEST_SUITE_P(Files, FunctionCaseTest, ::testing::ValuesIn(std::vector<TFunctionCase>{
    //  name                     request: fc count (type file record length [values])   reply: fc length (length type values)  register, value
    {"ReadOneRecord",            "14 07 06 0001 0000 0002",                              "14 06 05 06 1001 1002"},
    {"ReadTwoRecords",           "14 0E 06 0001 0004 0001 06 0001 0009 0002",            "14 0A 03 06 1005 05 06 100A 100B"},
    {"ReadByteCountNotSevens",   "14 08 06 0001 0000 0001 00",                           "94 03"},
    {"ReadByteCountZero",        "14 00",                                                "94 03"},
    {"ReadAnswerTooLong",        "14 0E 06 0001 0000 007D 06 0001 0000 007D",            "94 03"},
    {"ReadOtherReferenceType",   "14 07 05 0001 0000 0001",                              "94 02"},
    {"ReadFileZero",             "14 07 06 0000 0000 0001",                              "94 02"},
    {"ReadPastTheLastRegister",  "14 07 06 0001 00C7 0002",                              "94 02"},
    {"WriteOneRecord",           "15 0B 06 0001 0002 0002 ABCD 1234",                    "15 0B 06 0001 0002 0002 ABCD 1234",  4, 0x1234},
    {"WriteTwoRecords",          "15 14 06 0001 0000 0001 1111 06 0001 0009 0002 2222 3333",
                                                                                         "15 14 06 0001 0000 0001 1111 06 0001 0009 0002 2222 3333",
                                                                                                                                11, 0x3333},
    {"WriteRunsPastItsCount",    "15 09 06 0001 0000 0002 1111",                         "95 03",                              1, 0x1001},
    {"WriteOneBadRefusesAll",    "15 12 06 0001 0000 0001 AAAA 06 0000 0000 0001 BBBB",  "95 02",                              1, 0x1001},
    {"WriteByteCountTooSmall",   "15 07 06 0001 0000 0000",                              "95 03"},
}), [](const auto& Info) { return Info.param.Name; });

INSTANTIATE_TEST_SUITE_P(Device, FunctionCaseTest, ::testing::ValuesIn(std::vector<TFunctionCase>{
    //  name                     request: fc data           reply: fc id run-indicator data
    {"ReportServerID",           "11",                      "11 05 01 FF 53696D"},
    //                                     MEI code object   reply: MEI code level more next count objects (id length value)
    {"BasicStream",              "2B 0E 01 00",             "2B 0E 01 83 00 00 03 00 04 41636D65 01 02 5031 02 03 312E32"},
    {"RegularStream",            "2B 0E 02 00",             "2B 0E 02 83 00 00 04 00 04 41636D65 01 02 5031 02 03 312E32 04 03 53696D"},
    {"ExtendedStream",           "2B 0E 03 00",             "2B 0E 03 83 00 00 05 00 04 41636D65 01 02 5031 02 03 312E32 04 03 53696D 80 01 58"},
    {"StreamFromAnObject",       "2B 0E 02 04",             "2B 0E 02 83 00 00 01 04 03 53696D"},
    {"StreamFromAbsentObject",   "2B 0E 01 03",             "2B 0E 01 83 00 00 03 00 04 41636D65 01 02 5031 02 03 312E32"},
    {"StreamFromOtherCategory",  "2B 0E 01 80",             "2B 0E 01 83 00 00 03 00 04 41636D65 01 02 5031 02 03 312E32"},
    {"OneObject",                "2B 0E 04 80",             "2B 0E 04 83 00 00 01 80 01 58"},
    {"OneAbsentObject",          "2B 0E 04 03",             "AB 02"},
    {"ReadCodeUnknown",          "2B 0E 05 00",             "AB 03"},
    {"OtherMeiType",             "2B 0D 01 00",             "AB 01"},
    //                                     sub  data         reply
    {"ReturnQueryData",          "08 0000 1234 5678",       "08 0000 1234 5678"},
    {"ReturnQueryDataNoData",    "08 0000",                 "08 0000 0000"},
    {"DiagnosticUnknownSub",     "08 0002 0000",            "88 01"},
    {"CounterDataNotZero",       "08 000B 0001",            "88 03"},
    {"RestartDataWrong",         "08 0001 1234",            "88 03"},
}), [](const auto& Info) { return Info.param.Name; });
// clang-format on

TEST_F(FunctionAnswersTest, ACodeLeftOutOfTheSetIsAnIllegalFunction)
{
    Options.Functions = TFunctionSet::Classic();
    Options.Functions.Add(FcMaskWriteRegister);
    // A code listed that the server has no answer for is answered as one left out.
    Options.Functions.Add(9);
    Serve(Options);
    EXPECT_EQ(Ask("16 0004 0000 0001"), "16000400000001");
    for (const char* request : { "17 0000 0001 0000 0001 02 0000", "2B 0E 01 00", "08 0000 0000", "07", "09" })
        EXPECT_EQ(Ask(request).substr(2), "01") << request;
    EXPECT_EQ(Invalid, (std::vector<uint8_t> { 23, 43, 8, 7, 9 }));

    TFunctionSet withoutMultipleWrites;
    for (const uint8_t code : { 1, 2, 3, 4, 5, 6 })
        withoutMultipleWrites.Add(code);
    Options.Functions = withoutMultipleWrites;
    Serve(Options);
    EXPECT_EQ(Ask("10 0000 0001 02 ABCD"), "9001");
    EXPECT_EQ(Registers[1], 0x1001);
    EXPECT_EQ(Ask("06 0000 ABCD"), "060000ABCD");
}

// The most registers function 23 writes and reads at once; the read sees the write.
TEST_F(FunctionAnswersTest, ReadWriteAtItsLimits)
{
    std::string request = "17 0000 007D 000A 0079 F2";
    std::string reply = "17 FA";
    for (int n = 0; n < 121; ++n)
        request += HexText(std::array<uint8_t, 2> { 0xA0, static_cast<uint8_t>(n) });
    for (int n = 1; n <= 125; ++n) {
        const int value = n <= 10 ? 0x1000 + n : 0xA000 + n - 11;
        reply += HexText(std::array<uint8_t, 2> { static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value) });
    }
    EXPECT_EQ(Ask(request), HexText(Hex(reply)));
    EXPECT_EQ(Registers[131], 0xA078);
    EXPECT_EQ(Registers[132], 0x1084);
}

// Objects too long for one answer come in several: each answer says whether more follow and
// which object to ask for next, and the pieces make up the whole identification.
TEST_F(FunctionAnswersTest, StreamContinuesWhereMoreFollows)
{
    Options.Identity = { .VendorName = std::string(120, 'v'),
        .ProductCode = std::string(120, 'p'),
        .MajorMinorRevision = "3.1",
        .VendorUrl = std::string(300, 'u'),
        .ProductName = "n" };
    Serve(Options);
    std::vector<std::pair<uint8_t, std::string>> objects;
    uint8_t next = 0;
    int answers = 0;
    for (bool more = true; more && answers < 10; ++answers) {
        char request[16];
        std::snprintf(request, sizeof request, "2B 0E 02 %02X", next);
        const std::vector<uint8_t> pdu = Hex(Ask(request));
        ASSERT_GE(pdu.size(), 7u);
        EXPECT_LE(pdu.size(), MaxPduSize);
        more = pdu[4] == 0xFF;
        next = pdu[5];
        for (size_t at = 7, n = 0; n < pdu[6]; ++n, at += 2 + pdu[at + 1])
            objects.emplace_back(pdu[at], std::string(pdu.begin() + at + 2, pdu.begin() + at + 2 + pdu[at + 1]));
        EXPECT_EQ(more ? next : 0, next);
    }
    EXPECT_EQ(answers, 4);
    // The URL alone outgrows an answer: it comes cut to what one holds.
    const std::vector<std::pair<uint8_t, std::string>> expected { { 0, std::string(120, 'v') },
        { 1, std::string(120, 'p') }, { 2, "3.1" }, { 3, std::string(244, 'u') }, { 4, "n" } };
    EXPECT_EQ(objects, expected);
}

// The counters count what came and went: every frame on the bus, those for this unit, the
// exceptions, and the event counter the successful answers but its own.
TEST_F(FunctionAnswersTest, CountersAndEventLog)
{
    Options.UnitID = 1;
    Serve(Options);
    EXPECT_EQ(Ask("03 0000 0001"), "03021001");
    EXPECT_EQ(Ask("03 0000 007E"), "8303");
    EXPECT_EQ(Ask("03 0000 0001", 2), "8304");
    EXPECT_EQ(Ask("0B"),
        "0B"
        "0000"
        "0001");
    EXPECT_EQ(Ask("08 000B 0000"),
        "08000B"
        "0005"); // bus messages, this one counted
    EXPECT_EQ(Ask("08 000D 0000"),
        "08000D"
        "0002"); // bus exceptions
    EXPECT_EQ(Ask("08 000E 0000"),
        "08000E"
        "0006"); // server messages: not the other unit's
    EXPECT_EQ(Ask("08 000F 0000"),
        "08000F"
        "0000"); // no answers
    EXPECT_EQ(Ask("08 0011 0000"),
        "080011"
        "0000"); // busy
    //                    byte count, status, events, messages, newest first: receive 80, send 40, exceptions 60 and 50
    EXPECT_EQ(Ask("0C"), HexText(Hex("0C 18 0000 0006 000A 80 40 80 40 80 40 80 40 80 40 80 40 80 50 60 80 40 80")));

    EXPECT_EQ(Ask("08 000A 0000"), "08000A0000");
    EXPECT_EQ(Ask("08 000B 0000"),
        "08000B"
        "0001");
    EXPECT_EQ(Ask("0B"),
        "0B"
        "0000"
        "0002"); // the answers to the clear and to the count

    // A restart that clears the log leaves the restart as its only event, before this request.
    EXPECT_EQ(Ask("08 0001 FF00"), "080001FF00");
    EXPECT_EQ(Ask("0C"), HexText(Hex("0C 08 0000 0000 0001 80 00")));
}

// In listen-only mode nothing is answered but a restart, and that silently.
TEST_F(FunctionAnswersTest, ListenOnlyUntilRestart)
{
    EXPECT_EQ(Ask("08 0004 0000"), "");
    EXPECT_EQ(Ask("03 0000 0001"), "");
    EXPECT_EQ(Ask("16 0004 0000 0001"), "");
    EXPECT_EQ(Registers[5], 0x1005);
    EXPECT_EQ(Ask("08 0001 0000"), "");
    EXPECT_EQ(Ask("03 0000 0001"), "03021001");
    // The restart cleared the counters; the log kept what listen-only mode saw.
    EXPECT_EQ(Ask("08 000F 0000"), "08000F0000");
    //                                     events, messages, newest first: A0 received while listening only
    EXPECT_EQ(Ask("0C"), HexText(Hex("0C 11 0000 0002 0003 80 40 80 40 80 00 A0 A0 A0 04 80")));
}

} // namespace
