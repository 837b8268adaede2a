// The request step over a connection without a socket: what each frame is answered with
// and which event it raises.
#include "modbus/ModbusTestSupport.h"
#include "modbus/server/ModBusServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

std::string WordsText(std::span<const uint16_t> Words)
{
    std::string text;
    for (const uint16_t w : Words) {
        char word[8];
        // A space goes before every word but the first. The longest piece is a space, four digits
        // and the end mark, 6 bytes, so the array has room.
        std::snprintf(word, sizeof word, "%s%04X", text.empty() ? "" : " ", w);
        text += word;
    }
    return text;
}

// Entry 0 comes first, so the text runs in order of coil number and not in the bit order of a
// byte.
std::string BitsText(std::span<const bool> Bits)
{
    std::string text;
    for (const bool b : Bits)
        text += b ? '1' : '0';
    return text;
}

// A write event must see nothing but the request's values: entries past Count stay clear.
template <class TData> std::string TailMark(const TData& Data, int32_t Count)
{
    // The mark becomes part of the noted event, so a stray entry makes the comparison with the
    // expected event fail without a check of its own. Works for bits and words alike, as both are
    // false when clear.
    return std::all_of(Data.begin() + Count, Data.end(), [](auto v) { return !v; }) ? "" : " !tail";
}

} // namespace

TEST(ModBusServerDefaults, PropertiesAfterConstruction)
{
    TModBusServer server;
    EXPECT_EQ(server.DefaultPort(), 502);
    EXPECT_FALSE(server.Active());
    EXPECT_FALSE(server.Options().LogEnabled);
    EXPECT_EQ(server.Options().LogFile, "");
    EXPECT_FALSE(server.Options().OneShotConnection);
    EXPECT_EQ(server.Options().MaxRegister, 65535u);
    EXPECT_EQ(server.Options().MaxCoil, 2000u);
    EXPECT_EQ(server.Options().UnitID, 255);
    EXPECT_EQ(server.Options().Faults, TResponseFaults {});
    EXPECT_EQ(server.Options().Capture, nullptr);
    EXPECT_EQ(server.Version(), "1.4.0");
    EXPECT_FALSE(server.Pause());
    EXPECT_EQ(server.TerminateWaitTime(), std::chrono::milliseconds(5000));
    EXPECT_EQ(server.MaxConnections(), 0u);
    EXPECT_EQ(server.WhenFull(), TWhenFull::CloseIdlest);
    EXPECT_EQ(server.FrameTimeLimit(), std::chrono::seconds(10));
    EXPECT_EQ(server.BusyPollTime(), std::chrono::microseconds(50));
}

// A server for 1000 registers and 2000 bits, as its owner sets it up: reads answer
// RegNr + i for registers and "even number" for bits, every event is noted, and input
// registers have no handler.
class ServeRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Port 0 lets the system choose a free port, so the tests need no right to port 502 and do
        // not collide with each other.
        Server.SetDefaultPort(0);
        Server.SetOptions(Options);
        Server.SetOnReadCoils([this](TConnection&, int32_t RegNr, int32_t Count, TModCoilData& Data,
                                  const TModBusRequestBuffer&) { ReadBits("ReadCoils", RegNr, Count, Data); });
        Server.SetOnReadInputBits([this](TConnection&, int32_t RegNr, int32_t Count, TModCoilData& Data,
                                      const TModBusRequestBuffer&) { ReadBits("ReadInputBits", RegNr, Count, Data); });
        Server.SetOnReadHoldingRegisters(
            [this](TConnection&, int32_t RegNr, int32_t Count, TModRegisterData& Data, const TModBusRequestBuffer&) {
                Note("ReadHoldingRegisters " + std::to_string(RegNr) + " " + std::to_string(Count));
                // RegNr is the frame's address plus one: address 03DE, which is 990, arrives as
                // 991, and the first word of the answer is 03DF. A Count of 0 is noted but fills
                // nothing.
                for (int32_t i = 0; i < Count; ++i)
                    Data[i] = static_cast<uint16_t>(RegNr + i);
            });
        Server.SetOnWriteCoils(
            [this](TConnection&, int32_t RegNr, int32_t Count, const TModCoilData& Data, const TModBusRequestBuffer&) {
                // Only the first Count entries are shown as values; TailMark looks at the rest of
                // the array.
                Note("WriteCoils " + std::to_string(RegNr) + " " + std::to_string(Count) + " "
                    + BitsText(std::span(Data).first(Count)) + TailMark(Data, Count));
            });
        Server.SetOnWriteRegisters([this](TConnection&, int32_t RegNr, int32_t Count, const TModRegisterData& Data,
                                       const TModBusRequestBuffer&) {
            Note("WriteRegisters " + std::to_string(RegNr) + " " + std::to_string(Count) + " "
                + WordsText(std::span(Data).first(Count)) + TailMark(Data, Count));
        });
        Server.SetOnError([this](TConnection&, uint8_t FunctionCode, uint8_t ErrorCode, const TModBusRequestBuffer&) {
            Note("Error " + std::to_string(FunctionCode) + " " + std::to_string(ErrorCode));
        });
        Server.SetOnInvalidFunction([this](TConnection&, uint8_t FunctionCode, const TModBusRequestBuffer&) {
            Note("InvalidFunction " + std::to_string(FunctionCode));
        });
        // Comes last, when options and handlers are in place. Replies are written only while the
        // server is active, so without this the tests would see events but no answers.
        Server.SetActive(true);
    }

    void Note(const std::string& Event)
    {
        // Events keeps the full text for comparison. Steps gets only a plain mark, so that it can
        // be lined up with the "reply" marks that TFakeConnection adds to the same list when it is
        // told to.
        Events.push_back(Event);
        Steps.push_back("event");
    }

    void ReadBits(const char* Name, int32_t RegNr, int32_t Count, TModCoilData& Data)
    {
        Note(std::string(Name) + " " + std::to_string(RegNr) + " " + std::to_string(Count));
        // Numbers count from 1, so a read from address 0 starts with a clear bit: numbers 1 to 10
        // give 0101010101, sent low bit first as AA 02.
        for (int32_t i = 0; i < Count; ++i)
            Data[i] = (RegNr + i) % 2 == 0;
    }

    // Runs the request step in the test's own thread, without a socket. An exception from a
    // handler therefore reaches the test, which can expect it.
    void Serve(std::string_view Request) { Server.ServeRequest(Hex(Request), Connection); }

    // Both bounds are one above the last number allowed: address 990 with quantity 10 ends on
    // number 1000 and is served, address 991 with the same quantity reaches 1001 and is refused.
    TModBusServerOptions Options { .MaxRegister = 1001, .MaxCoil = 2001 };
    TModBusServer Server;
    TFakeConnection Connection;
    std::vector<std::string> Events;
    std::vector<std::string> Steps;
};

// One request with its expected reply and event, the frames in the spaced form that Hex reads. The
// default unit serves every unit number; only the cases about units set another.
struct TServeCase {
    const char* Name;
    const char* Request;
    const char* Reply; ///< "" = no reply
    const char* Event; ///< "" = no event
    uint8_t UnitID = AnyUnitID;
};

// ctest lists each case by its request.
void PrintTo(const TServeCase& Case, std::ostream* Out)
{
    *Out << Case.Request;
}

// Adds a case parameter to the plain fixture, which other tests use without one. ServeAccessTest
// builds on it in turn and calls ExpectServed after filling in its own options.
class ServeCaseTest : public ServeRequestTest, public ::testing::WithParamInterface<TServeCase> {
protected:
    // Serves the case's request with Options and checks its reply and event.
    void ExpectServed(const TServeCase& c)
    {
        // Only the unit changes here. Whatever else a derived test has put into Options is kept
        // and goes to the server with it.
        Options.UnitID = c.UnitID;
        Server.SetOptions(Options);
        Serve(c.Request);
        if (std::string_view(c.Reply).empty()) {
            EXPECT_TRUE(Connection.Written.empty());
        } else {
            ASSERT_EQ(Connection.Written.size(), 1u);
            // The expected text goes through Hex and back to lose its spaces. Comparing text
            // rather than bytes makes a failure readable as a frame.
            EXPECT_EQ(HexText(Connection.Written[0]), HexText(Hex(c.Reply)));
        }
        if (std::string_view(c.Event).empty())
            EXPECT_TRUE(Events.empty()) << Events.front();
        else
            EXPECT_EQ(Events, std::vector<std::string> { c.Event });
        // Refused and ignored requests leave the connection open as well; closing belongs to
        // OneShotConnection and to the faults.
        EXPECT_EQ(Connection.Closes, 0);
    }
};

// The register cases below fix the order of checks and the edges. Quantity comes before range:
// 007E is 126, over the limit of 125, so the answer is exception 3 although FFF0 is out of range
// too. The sum of address and quantity must not wrap at 16 bits: FFF0 plus 0064 would become 0054
// and look valid. Bytes missing from a frame read as zero, so a read cut after its function code
// becomes register 1 with quantity 0 and gets an empty answer, and a write short of its values
// stores zeros for the rest.
TEST_P(ServeCaseTest, AnswersAndRaises)
{
    ExpectServed(GetParam());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Registers, ServeCaseTest, ::testing::ValuesIn(std::vector<TServeCase>{
    //  name                          tid  pid  len  unit fc data                       reply: tid pid len unit fc data    event
    {"UpToTheLastRegister",          "0001 0000 0006 01 03 03DE 000A",                   "0001 0000 0017 01 03 14 03DF 03E0 03E1 03E2 03E3 03E4 03E5 03E6 03E7 03E8",
                                                                                                                           "ReadHoldingRegisters 991 10"},
    {"PastTheLastRegister",          "0001 0000 0006 01 03 03DF 000A",                   "0001 0000 0003 01 83 02",        ""},
    {"QuantityAboveLimitWinsOverRange", "0001 0000 0006 01 03 FFF0 007E",                "0001 0000 0003 01 83 03",        ""},
    {"QuantityZeroRead",             "0002 0000 0006 01 03 0000 0000",                   "0002 0000 0003 01 03 00",        "ReadHoldingRegisters 1 0"},
    {"LastAddressWrapsToZero",       "0001 0000 0006 01 03 FFFF 0001",                   "0001 0000 0003 01 83 02",        ""},
    {"RangeEndDoesNotWrapAround",    "0001 0000 0006 01 03 FFF0 0064",                   "0001 0000 0003 01 83 02",        ""},
    {"InputRegistersUnboundReadZero","0001 0000 0006 01 04 0000 0002",                   "0001 0000 0007 01 04 04 0000 0000", ""},
    {"SingleRegister",               "1234 0000 0006 01 06 0009 BEEF",                   "1234 0000 0006 01 06 0009 BEEF", "WriteRegisters 10 1 BEEF"},
    {"SingleRegisterPastTheLast",    "0001 0000 0006 01 06 03E8 0001",                   "0001 0000 0003 01 86 02",        ""},
    {"WriteRegisters",               "0001 0000 000B 01 10 0005 0002 04 1234 ABCD",      "0001 0000 0006 01 10 0005 0002", "WriteRegisters 6 2 1234 ABCD"},
    {"WriteRegistersQuantityZero",   "0003 0000 0007 01 10 0000 0000 00",                "0003 0000 0006 01 10 0000 0000", "WriteRegisters 1 0 "},
    {"WriteRegistersAboveLimit",     "0001 0000 0007 01 10 0000 007E 00",                "0001 0000 0003 01 90 03",        ""},
    {"WriteShortOfItsValues",        "0001 0000 0009 01 10 0000 0003 06 1234",           "0001 0000 0006 01 10 0000 0003", "WriteRegisters 1 3 1234 0000 0000"},
    {"CutAfterFunctionCode",         "0001 0000 0002 01 03",                             "0001 0000 0003 01 03 00",        "ReadHoldingRegisters 1 0"},
    {"LengthFieldNotChecked",        "0001 0000 00F0 01 03 0000 0001",                   "0001 0000 0005 01 03 02 0001",   "ReadHoldingRegisters 1 1"},
}), [](const auto& Info) { return Info.param.Name; });

// The lowest bit of the first byte is the first coil: CD is 11001101, read from its low end as
// 10110011, and the 01 after it adds 10, which gives 1011001110. A single coil is switched by bit
// 0 of the value's high byte alone, so 0100 sets it while 1200 and 00FF clear it. 07D1 as a
// quantity is 2001, one over the limit, and gives exception 3; address 07D0 is coil 2001, past the
// last, and gives exception 2.
INSTANTIATE_TEST_SUITE_P(Bits, ServeCaseTest, ::testing::ValuesIn(std::vector<TServeCase>{
    {"ReadCoilsLowBitFirst",         "0001 0000 0006 01 01 0000 000A",                   "0001 0000 0005 01 01 02 AA02",   "ReadCoils 1 10"},
    {"ReadInputBits",                "0001 0000 0006 01 02 0001 0003",                   "0001 0000 0004 01 02 01 05",     "ReadInputBits 2 3"},
    {"ReadCoilsAboveLimit",          "0001 0000 0006 01 01 0000 07D1",                   "0001 0000 0003 01 81 03",        ""},
    {"CoilOnByBitZeroOfHighByte",    "0001 0000 0006 01 05 0000 0100",                   "0001 0000 0006 01 05 0000 0100", "WriteCoils 1 1 1"},
    {"CoilOffWhenThatBitIsClear",    "0001 0000 0006 01 05 0000 1200",                   "0001 0000 0006 01 05 0000 1200", "WriteCoils 1 1 0"},
    {"CoilOffForLowByteOnly",        "0001 0000 0006 01 05 0000 00FF",                   "0001 0000 0006 01 05 0000 00FF", "WriteCoils 1 1 0"},
    {"SingleCoilPastTheLast",        "0001 0000 0006 01 05 07D0 FF00",                   "0001 0000 0003 01 85 02",        ""},
    {"WriteCoilsLowBitFirst",        "0001 0000 0009 01 0F 0002 000A 02 CD01",           "0001 0000 0006 01 0F 0002 000A", "WriteCoils 3 10 1011001110"},
    {"WriteCoilsAboveLimit",         "0001 0000 0007 01 0F 0000 07D1 00",                "0001 0000 0003 01 8F 03",        ""},
}), [](const auto& Info) { return Info.param.Name; });

// Codes without a handler of their own get exception 1 and raise InvalidFunction. Code 0 and codes
// with the high bit set get no reply; 83 is reported as an error of function 3 with the code that
// follows it. A protocol number other than 0 or a unit not served gives exception 4 and no event,
// so the owner does not hear of such requests.
INSTANTIATE_TEST_SUITE_P(Functions, ServeCaseTest, ::testing::ValuesIn(std::vector<TServeCase>{
    {"FunctionSeven",                "0001 0000 0002 01 07",                             "0001 0000 0003 01 87 01",        "InvalidFunction 7"},
    {"FunctionSeventeen",            "0001 0000 0002 01 11",                             "0001 0000 0003 01 91 01",        "InvalidFunction 17"},
    {"Function127",                  "0001 0000 0002 01 7F",                             "0001 0000 0003 01 FF 01",        "InvalidFunction 127"},
    {"FunctionZero",                 "0001 0000 0002 01 00",                             "",                               ""},
    {"ErrorFrame",                   "0001 0000 0003 01 83 02",                          "",                               "Error 3 2"},
    {"ProtocolIdNotZero",            "0001 0001 0006 07 03 0000 0001",                   "0001 0001 0003 07 83 04",        ""},
    {"UnitNotServed",                "0001 0000 0006 05 03 0000 0001",                   "0001 0000 0003 05 83 04",        "", 1},
    {"UnitServed",                   "0001 0000 0006 01 03 0000 0001",                   "0001 0000 0005 01 03 02 0001",   "ReadHoldingRegisters 1 1", 1},
}), [](const auto& Info) { return Info.param.Name; });
// clang-format on

TEST_F(ServeRequestTest, ReadOf2000CoilsCountsTheirBytes)
{
    Serve("0001 0000 0006 01 01 0000 07D0");
    ASSERT_EQ(Connection.Written.size(), 1u);
    const auto& reply = Connection.Written[0];
    // 2000 bits fill 250 bytes, FA in the count byte. The length field adds unit, function code
    // and count byte to make 253, or FD, and the 6 bytes in front of the unit bring the frame to
    // 259.
    ASSERT_EQ(reply.size(), 259u);
    EXPECT_EQ(HexText(std::span(reply).first(9)), "0001000000FD0101FA");
    // Every even bit number is set: entry 0 is bit 1, so the odd entries.
    EXPECT_TRUE(std::all_of(reply.begin() + 9, reply.end(), [](uint8_t b) { return b == 0xAA; }));
}

// A write's echo says that its values are stored, so its event comes first like a read's.
TEST_F(ServeRequestTest, EveryEventIsRaisedBeforeItsReply)
{
    // Lets the connection write into the list that Note fills, so the order of event and reply can
    // be compared. It stays off in the other tests, whose Steps then hold events only.
    Connection.Steps = &Steps;
    // One read and the four write functions: single and multiple, registers and coils.
    for (const char* request :
        { "0001 0000 0006 01 03 0000 0001", "0001 0000 0006 01 06 0000 0001", "0001 0000 0009 01 10 0000 0001 02 0001",
            "0001 0000 0006 01 05 0000 FF00", "0001 0000 0008 01 0F 0000 0001 01 01" }) {
        // The list grows over the whole test, so each request has to start from an empty one.
        Steps.clear();
        Serve(request);
        EXPECT_EQ(Steps, (std::vector<std::string> { "event", "reply" })) << request;
    }
}

// A write that could not be stored must not be echoed as if it had been.
TEST_F(ServeRequestTest, WriteWhoseStoreFailsIsNotAnswered)
{
    Server.SetOnWriteRegisters([](TConnection&, int32_t, int32_t, const TModRegisterData&,
                                   const TModBusRequestBuffer&) { throw std::runtime_error("store failed"); });
    // The handler's exception passes through ServeRequest to its caller and is not turned into an
    // exception reply.
    EXPECT_THROW(Serve("0001 0000 0006 01 06 0000 0001"), std::runtime_error);
    EXPECT_TRUE(Connection.Written.empty());
}

// Being active governs the replies and not the handlers: a read, a write and an unknown function
// are all still reported, in the order they came, while nothing is written to the connection.
TEST_F(ServeRequestTest, InactiveServerRaisesEventsButAnswersNothing)
{
    Server.SetActive(false);
    Serve("0001 0000 0006 01 03 0000 0001");
    Serve("0001 0000 0009 01 10 0000 0001 02 0001");
    Serve("0001 0000 0002 01 07");
    EXPECT_TRUE(Connection.Written.empty());
    EXPECT_EQ(Events,
        (std::vector<std::string> { "ReadHoldingRegisters 1 1", "WriteRegisters 1 1 0001", "InvalidFunction 7" }));
}

TEST_F(ServeRequestTest, RemovedEventsStillAnswerWritesAndReadZeros)
{
    // Null takes a handler away. A write is then echoed without anyone storing it, and a read
    // answers zeros because nothing fills its data.
    Server.SetOnWriteRegisters(nullptr);
    Server.SetOnReadHoldingRegisters(nullptr);
    Serve("0001 0000 0009 01 10 0000 0001 02 0001");
    Serve("0002 0000 0006 01 03 0000 0001");
    EXPECT_TRUE(Events.empty());
    ASSERT_EQ(Connection.Written.size(), 2u);
    EXPECT_EQ(HexText(Connection.Written[0]), "000100000006011000000001");
    EXPECT_EQ(HexText(Connection.Written[1]), "0002000000050103020000");
}

TEST_F(ServeRequestTest, OneShotConnectionClosesAfterEveryRequest)
{
    Options.OneShotConnection = true;
    Server.SetOptions(Options);
    Serve("0001 0000 0006 01 03 0000 0001"); // served
    Serve("0001 0000 0006 01 03 FFFF 0001"); // exception
    Serve("0001 0000 0002 01 00"); // nothing to answer
    // All three requests close the connection, also the one with function code 0 that has no
    // answer; that one accounts for the difference between three closes and two writes.
    EXPECT_EQ(Connection.Closes, 3);
    EXPECT_EQ(Connection.Written.size(), 2u);
}

TEST_F(ServeRequestTest, HandlerErrorLeavesTheReadUnanswered)
{
    Server.SetOnReadHoldingRegisters([](TConnection&, int32_t, int32_t, TModRegisterData&,
                                         const TModBusRequestBuffer&) { throw std::runtime_error("bad stored text"); });
    // The answer is written only after the handler has returned, so no half-filled data goes out
    // when it throws.
    EXPECT_THROW(Serve("0001 0000 0006 01 03 0000 0001"), std::runtime_error);
    EXPECT_TRUE(Connection.Written.empty());
}

TEST_F(ServeRequestTest, HandlerSeesTheWholeRequestAndItsPeer)
{
    std::string seen;
    Server.SetOnReadHoldingRegisters(
        [&](TConnection& Sender, int32_t, int32_t, TModRegisterData&, const TModBusRequestBuffer& RequestBuffer) {
            // The request has 12 bytes, so the last two of these 14 lie behind it and show that
            // the rest of the buffer is clear. The handler gets the buffer at its full size of
            // 269, not cut to the frame, and so cannot tell the frame's length from size().
            seen = Sender.PeerIP() + " " + HexText(std::span(RequestBuffer).first(14)) + " "
                + std::to_string(RequestBuffer.size());
        });
    Serve("00AB 0000 0006 01 03 0001 0002");
    EXPECT_EQ(seen, "192.0.2.7 00AB000000060103000100020000 269");
}

// Faults set on the server, and the frames they change.
struct TFaultCase {
    const char* Name;
    TResponseFaults Faults;
    const char* Request;
    const char* Reply; ///< "" = no reply
    const char* Event; ///< "" = no event
    // Written as the handler in the test notes it: name of the fault, peer address and function
    // code in decimal.
    const char* Fault; ///< the fault raised, "" = none
};

void PrintTo(const TFaultCase& Case, std::ostream* Out)
{
    *Out << Case.Request;
}

class ServeFaultTest : public ServeRequestTest, public ::testing::WithParamInterface<TFaultCase> { };

// A fault replaces the normal course or adds to it. NoAnswer and Exception come before the
// handlers, so the request raises no event and nothing is stored. Close follows a request that is
// served and answered as usual. The configured exception also wins over the range check: address
// FFFF gets code 4 instead of 2. A function the server does not know still gets its exception 1
// and counts as no fault.
TEST_P(ServeFaultTest, AnswersAsTheFaultsSay)
{
    const TFaultCase& c = GetParam();
    Server.SetActive(false);
    Options.Faults = c.Faults;
    Server.SetOptions(Options);
    std::vector<std::string> faults;
    Server.SetOnFault([&](TConnection& Sender, TModBusFault Fault, const TModBusRequestBuffer& Request) {
        // Indexed by the fault's numeric value, so the names must stand in the order of
        // TModBusFault, and a new value needs a name here.
        const char* names[] = { "NoAnswer", "Exception", "Close" };
        faults.push_back(std::string(names[static_cast<int>(Fault)]) + " " + Sender.PeerIP() + " "
            + std::to_string(Request[FunctionCodeOffset]));
    });
    Server.SetActive(true);
    Serve(c.Request);
    // No write at all compares as an empty text, which matches a case without a reply.
    EXPECT_EQ(
        HexText(Connection.Written.empty() ? std::vector<uint8_t> {} : Connection.Written[0]), HexText(Hex(c.Reply)));
    EXPECT_EQ(
        Events, std::string_view(c.Event).empty() ? std::vector<std::string> {} : std::vector<std::string> { c.Event });
    EXPECT_EQ(
        faults, std::string_view(c.Fault).empty() ? std::vector<std::string> {} : std::vector<std::string> { c.Fault });
    const TModBusFaultCounts counts = Server.FaultCounts();
    // The server is new for each case, so its counters must add up to the faults raised here.
    EXPECT_EQ(counts.NoAnswers + counts.Exceptions + counts.Closes, faults.size());
}

// Settings that answer the listed functions with the busy exception when a request touches First
// to Last, both included; an empty list means every function. Addresses count from 0 as in the
// frame. With 100 to 199, a read of 4 from 0061, which is 97, ends on 100 and is hit, a read of 3
// from 0060 ends on 98 and is served, and a write to 00C8, which is 200, lies just past the range.
TResponseFaults BusyFor(std::vector<uint8_t> Functions, uint16_t First = 0, uint16_t Last = 65535)
{
    TResponseFaults faults;
    faults.ExceptionCode = ExceptionServerBusy;
    faults.ExceptionFunctions = std::move(Functions);
    faults.ExceptionFirstAddress = First;
    faults.ExceptionLastAddress = Last;
    return faults;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Faults, ServeFaultTest, ::testing::ValuesIn(std::vector<TFaultCase>{
    //  name                  faults                  request                              reply                             event                           fault
    {"NoAnswerAtAll",         {.NoAnswerPercent = 100}, "0001 0000 0006 01 06 0000 0001",  "",                               "",                             "NoAnswer 192.0.2.7 6"},
    {"BusyForEveryFunction",  BusyFor({}),            "0007 0000 0006 01 05 0009 FF00",    "0007 0000 0003 01 85 06",        "",                             "Exception 192.0.2.7 5"},
    {"BusyForAListedOne",     BusyFor({3, 16}),       "0001 0000 0006 01 03 0000 0001",    "0001 0000 0003 01 83 06",        "",                             "Exception 192.0.2.7 3"},
    {"NotForAnotherFunction", BusyFor({3, 16}),       "0001 0000 0006 01 04 0000 0001",    "0001 0000 0005 01 04 02 0000",   "",                             ""},
    {"ReachingIntoTheRange",  BusyFor({}, 100, 199),  "0001 0000 0006 01 03 0061 0004",    "0001 0000 0003 01 83 06",        "",                             "Exception 192.0.2.7 3"},
    {"EndingBeforeTheRange",  BusyFor({}, 100, 199),  "0001 0000 0006 01 03 0060 0003",    "0001 0000 0009 01 03 06 0061 0062 0063", "ReadHoldingRegisters 97 3", ""},
    {"StartingAfterTheRange", BusyFor({}, 100, 199),  "0001 0000 0006 01 06 00C8 0001",    "0001 0000 0006 01 06 00C8 0001", "WriteRegisters 201 1 0001",    ""},
    {"WinsOverTheRangeTest",  {.ExceptionCode = 4},   "0001 0000 0006 01 03 FFFF 0001",    "0001 0000 0003 01 83 04",        "",                             "Exception 192.0.2.7 3"},
    {"NotForAnInvalidCode",   BusyFor({}),            "0001 0000 0002 01 07",              "0001 0000 0003 01 87 01",        "InvalidFunction 7",            ""},
    {"CloseAfterEveryOne",    {.CloseEveryNth = 1},   "0001 0000 0006 01 03 0000 0001",    "0001 0000 0005 01 03 02 0001",   "ReadHoldingRegisters 1 1",     "Close 192.0.2.7 3"},
}), [](const auto& Info) { return Info.param.Name; });
// clang-format on

TEST_F(ServeRequestTest, TheDelayHoldsBackEveryAnswerButNoDroppedRequest)
{
    Server.SetActive(false);
    // The jitter is added on top of the delay, so each wait lies between 200 and 250 ms.
    Options.Faults = { .DelayMs = 200, .JitterMs = 50 };
    Server.SetOptions(Options);
    Server.SetActive(true);
    Serve("0001 0000 0006 01 03 0000 0001");
    // Refused for its address, yet held back like a served one.
    Serve("0001 0000 0006 01 03 FFFF 0001");
    // The connection only notes the waits, so the test takes no real time. It reports that it is
    // still open, and both answers are then written.
    ASSERT_EQ(Connection.Waits.size(), 2u);
    for (const auto wait : Connection.Waits)
        EXPECT_TRUE(wait >= 200ms && wait <= 250ms) << wait.count();
    EXPECT_EQ(Connection.Written.size(), 2u);

    Server.SetActive(false);
    Options.Faults = { .DelayMs = 200, .NoAnswerPercent = 100 };
    Server.SetOptions(Options);
    Server.SetActive(true);
    Serve("0001 0000 0006 01 03 0000 0001");
    // Still the two waits from before: a request that gets no answer is dropped at once, without
    // holding up the connection.
    EXPECT_EQ(Connection.Waits.size(), 2u);
}

// A device's map: holding registers 10 to 19 do not exist and 20 to 29 are read-only, coil
// 5 does not exist, function 4 reaches 50 registers of their own and function 2 eight bits
// with a hole at 3.
class ServeAccessTest : public ServeCaseTest { };

TEST_P(ServeAccessTest, RefusesBeforeAnyEvent)
{
    // Like MaxRegister, these are one above the last number: 50 input registers and 8 input bits.
    Options.MaxInputRegister = 51;
    Options.MaxInputBit = 9;
    // The first list holds the gaps, the second the read-only addresses, both with their ends
    // included and counted from 0. A read of 125 from address 5 starts and ends outside the gap
    // and is still refused, so every address between the ends counts. Address 001D, which is 29,
    // can be read but not written.
    Options.Access.HoldingRegisters = { TAddressRanges({ { 10, 19 } }), TAddressRanges({ { 20, 29 } }) };
    Options.Access.Coils.Gaps = TAddressRanges({ { 5, 5 } });
    Options.Access.InputBits.Gaps = TAddressRanges({ { 3, 3 } });
    // The base fixture leaves function 4 without a handler, so its cases would have no event to
    // compare. This one notes the call and leaves the data alone, hence the zeros in the replies.
    // Input register 11 is served although holding address 10 lies in a gap: each table has its
    // own map.
    Server.SetOnReadInputRegisters(
        [this](TConnection&, int32_t RegNr, int32_t Count, TModRegisterData&, const TModBusRequestBuffer&) {
            Note("ReadInputRegisters " + std::to_string(RegNr) + " " + std::to_string(Count));
        });
    // Comes last because it hands Options, with the map filled in above, to the server.
    ExpectServed(GetParam());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(AccessMap, ServeAccessTest, ::testing::ValuesIn(std::vector<TServeCase>{
    //  name                          tid  pid  len  unit fc data                       reply                             event
    {"ReadUpToTheGap",               "0001 0000 0006 01 03 0000 000A",                   "0001 0000 0017 01 03 14 0001 0002 0003 0004 0005 0006 0007 0008 0009 000A",
                                                                                                                           "ReadHoldingRegisters 1 10"},
    {"ReadReachingIntoTheGap",       "0001 0000 0006 01 03 0000 000B",                   "0001 0000 0003 01 83 02",        ""},
    {"ReadOverTheWholeGap",          "0001 0000 0006 01 03 0005 007D",                   "0001 0000 0003 01 83 02",        ""},
    {"ReadOfReadOnly",               "0001 0000 0006 01 03 0014 0001",                   "0001 0000 0005 01 03 02 0015",   "ReadHoldingRegisters 21 1"},
    {"WriteIntoTheGap",              "0001 0000 0006 01 06 0013 0001",                   "0001 0000 0003 01 86 02",        ""},
    {"WriteOfReadOnly",              "0001 0000 0006 01 06 001D 0001",                   "0001 0000 0003 01 86 02",        ""},
    {"WriteManyEndingInReadOnly",    "0001 0000 000B 01 10 001E 0002 04 0001 0002",      "0001 0000 0006 01 10 001E 0002", "WriteRegisters 31 2 0001 0002"},
    {"WriteManyStartingInReadOnly",  "0001 0000 000B 01 10 001D 0002 04 0001 0002",      "0001 0000 0003 01 90 02",        ""},
    {"CoilGapRefusesItsRead",        "0001 0000 0006 01 01 0000 0008",                   "0001 0000 0003 01 81 02",        ""},
    {"CoilGapRefusesItsWrite",       "0001 0000 0006 01 05 0005 FF00",                   "0001 0000 0003 01 85 02",        ""},
    {"CoilBesideTheGap",             "0001 0000 0006 01 05 0006 FF00",                   "0001 0000 0006 01 05 0006 FF00", "WriteCoils 7 1 1"},
    {"InputBitsMeetTheirOwnGap",     "0001 0000 0006 01 02 0002 0002",                   "0001 0000 0003 01 82 02",        ""},
    {"InputBitsOwnBound",            "0001 0000 0006 01 02 0004 0004",                   "0001 0000 0004 01 02 01 0A",     "ReadInputBits 5 4"},
    {"InputBitsPastTheirBound",      "0001 0000 0006 01 02 0004 0005",                   "0001 0000 0003 01 82 02",        ""},
    {"InputRegistersOwnBound",       "0001 0000 0006 01 04 0031 0001",                   "0001 0000 0005 01 04 02 0000",   "ReadInputRegisters 50 1"},
    {"InputRegistersPastTheirBound", "0001 0000 0006 01 04 0032 0001",                   "0001 0000 0003 01 84 02",        ""},
    {"InputRegistersMissHoldingGaps","0001 0000 0006 01 04 000A 0001",                   "0001 0000 0005 01 04 02 0000",   "ReadInputRegisters 11 1"},
}), [](const auto& Info) { return Info.param.Name; });
// clang-format on
