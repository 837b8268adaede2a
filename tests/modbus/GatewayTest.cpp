// The gateway between a pseudo-terminal (the RTU master's side) and a small Modbus TCP
// server on 127.0.0.1.
#include "GatewayPeers.h"
#include "support/TempFolder.h"

#include "common/headless/HeadlessMainThread.h"
#include "common/runtime/EventLog.h"
#include "modbus/gateway/Gateway.h"
#include "modbus/gateway/GatewayRunLog.h"

#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace GatewayPeers;
using namespace std::chrono_literals;

namespace {

// Read 10 holding registers from 0 at slave 1, and what the test server answers to it.
const TBytes ReadTen = Hex("01 03 0000 000A C5CD");
// Expected RTU answer to ReadTen. The test server fills register i with 0x1000 + i, so for i below
// 10 the high byte is 0x10 and the low byte is i. The byte count 0x14 is 20, two bytes for each of
// the ten registers.
TBytes ReadTenAnswer()
{
    TBytes pdu = Hex("01 03 14");
    for (uint16_t i = 0; i < 10; ++i) {
        pdu.push_back(0x10);
        pdu.push_back(static_cast<uint8_t>(i));
    }
    return WithCrc(pdu);
}
// Read 2 holding registers from 5 at slave 1.
const TBytes ReadTwo = WithCrc(Hex("01 03 0005 0002"));
// Registers 5 and 6 hold 0x1005 and 0x1006 unless a test writes to them; the 04 is their size in
// bytes.
const TBytes ReadTwoAnswer = WithCrc(Hex("01 03 04 1005 1006"));

// Transaction number from the first two MBAP bytes, high byte first. With at(), a request that is
// too short throws instead of being read past its end.
uint16_t TidOf(const TBytes& Request)
{
    return static_cast<uint16_t>(Request.at(0) << 8 | Request.at(1));
}

// Polls Done about once a millisecond on the calling thread. Done is tried before the clock is
// looked at, so a condition that already holds succeeds even with no time left. It may be called
// many times and should change nothing.
template <typename TPredicate> bool WaitUntil(TPredicate Done, std::chrono::milliseconds Within)
{
    const auto deadline = TClock::now() + Within;
    while (!Done()) {
        if (TClock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

} // namespace

// Joins a running gateway to a pseudo-terminal on one side and the test server on the other. Each
// test gets its own set, so request indexes and relay counts start from zero.
class GatewayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server has to listen first, because StartGateway connects to it and throws when the
        // connection fails.
        Server.Start();
        Gateway.ComPort().Settings().Port = Pty.SlavePath;
        std::string error;
        ASSERT_TRUE(Gateway.StartGateway(Server.Port(), error)) << error;
        // A TCP connect can complete before the server's thread has accepted it. Waiting here
        // makes sure the server is already polling the connection or about to when the test body
        // starts.
        ASSERT_TRUE(Server.WaitForConnections(1));
    }

    // Sends an RTU request and returns what came back within the time, at most Count bytes.
    TBytes Exchange(const TBytes& Request, size_t Count)
    {
        Pty.Write(Request);
        return Pty.Read(Count, 3s);
    }

    // Waits until Count relays have ended, each having relayed or dropped one frame.
    bool WaitRelaysDone(uint64_t Count)
    {
        // The count is a running total and not the number since the last call: after one finished
        // exchange, the next frame is waited for with 2.
        return WaitUntil([&] { return Gateway.RelaysDone() >= Count; }, 5s);
    }

    // Members are destroyed in reverse order, so the gateway goes first, while the server and the
    // terminal it uses still exist.
    TPty Pty;
    TModbusTestServer Server;
    TGatewayFrm Gateway;
};

TEST_F(GatewayTest, ReadOfTenRegistersRelayedByteForByteAndAnsweredWithCrc)
{
    const TBytes answer = ReadTenAnswer();
    EXPECT_EQ(HexText(Exchange(ReadTen, answer.size())), HexText(answer));
    ASSERT_EQ(Server.Requests().size(), 1u);
    // The CRC is gone and an MBAP header stands in front: transaction 1, protocol 0, and length 6
    // for the unit byte plus the five bytes of the PDU.
    EXPECT_EQ(HexText(Server.Requests()[0]), HexText(Hex("0001 0000 0006 01 03 0000 000A")));
    EXPECT_EQ(Gateway.Caption(), "Linkbridge");
}

TEST_F(GatewayTest, TransactionIdWrapsAndStartsAtOneAfterEveryStart)
{
    // The number is raised before it is used, so 65534 makes the next request carry 65535 and the
    // one after it wrap to 0. The restart then sets the count back, and the third request carries
    // 1.
    Gateway.TransactionID = 65534;
    ASSERT_EQ(HexText(Exchange(ReadTwo, ReadTwoAnswer.size())), HexText(ReadTwoAnswer));
    ASSERT_EQ(HexText(Exchange(ReadTwo, ReadTwoAnswer.size())), HexText(ReadTwoAnswer));
    Gateway.StopGateway();
    std::string error;
    ASSERT_TRUE(Gateway.StartGateway(Server.Port(), error));
    ASSERT_EQ(HexText(Exchange(ReadTwo, ReadTwoAnswer.size())), HexText(ReadTwoAnswer));

    const auto requests = Server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(TidOf(requests[0]), 65535);
    EXPECT_EQ(TidOf(requests[1]), 0);
    EXPECT_EQ(TidOf(requests[2]), 1);
}

TEST_F(GatewayTest, FrameInTwoPiecesWithinTheSilenceIsOneRequest)
{
    // 110 baud, 8N1: the frame ends after 3.5 x 10 bits, about 318 ms of quiet, far more
    // than a busy machine takes between the two pieces.
    Gateway.StopGateway();
    // The rate is changed while the gateway is stopped, so that the following start opens the port
    // with it. That start also resets the transaction number, which is why 0001 is expected below.
    Gateway.ComPort().Settings().BaudRate = TBaudRate::Br110;
    std::string error;
    ASSERT_TRUE(Gateway.StartGateway(Server.Port(), error)) << error;
    // Three of the eight bytes: too few for a request, so relaying them alone would show up as a
    // missing or different request at the server.
    Pty.Write(TBytes(ReadTen.begin(), ReadTen.begin() + 3));
    // The second piece follows once a relay has begun to read the first.
    ASSERT_TRUE(WaitUntil([&] { return Gateway.RxCount != 0; }, 5s));
    const TBytes answer = ReadTenAnswer();
    EXPECT_EQ(HexText(Exchange(TBytes(ReadTen.begin() + 3, ReadTen.end()), answer.size())), HexText(answer));
    ASSERT_EQ(Server.Requests().size(), 1u);
    EXPECT_EQ(HexText(Server.Requests()[0]), HexText(Hex("0001 0000 0006 01 03 0000 000A")));
}

TEST_F(GatewayTest, FramesApartBySilenceAreTwoRequests)
{
    const TBytes answer = ReadTenAnswer();
    Pty.Write(ReadTen);
    // The server can only have this request once the gateway has taken the first frame as ended.
    // Writing the second frame earlier could run the two together into one.
    ASSERT_TRUE(Server.WaitForRequests(1));
    Pty.Write(ReadTwo);
    EXPECT_EQ(HexText(Pty.Read(answer.size(), 3s)), HexText(answer));
    EXPECT_EQ(HexText(Pty.Read(ReadTwoAnswer.size(), 3s)), HexText(ReadTwoAnswer));
    const auto requests = Server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(HexText(requests[1]), HexText(Hex("0002 0000 0006 01 03 0005 0002")));
}

TEST_F(GatewayTest, FrameWithBadCrcIsNeitherRelayedNorAnswered)
{
    TBytes bad = ReadTen;
    // Flips one bit in the CRC's high byte, CD to CC, leaving the address and the data intact.
    bad.back() ^= 0x01;
    Pty.Write(bad);
    // A dropped frame never reaches the server, so the count of finished relays is the only sign
    // that it is over. Without this wait the good frame could be joined to the bad one.
    ASSERT_TRUE(WaitRelaysDone(1));
    // The first bytes back are the answer to the good frame that followed.
    EXPECT_EQ(HexText(Exchange(ReadTwo, ReadTwoAnswer.size())), HexText(ReadTwoAnswer));
    const auto requests = Server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // Transaction number 1 on the good frame shows that the dropped one used none up.
    EXPECT_EQ(HexText(requests[0]), HexText(Hex("0001 0000 0006 01 03 0005 0002")));
}

TEST_F(GatewayTest, BroadcastIsRelayedButNeverAnswered)
{
    // Unit 0 addresses every slave. The test server does echo this write of 0x1234 to register 7,
    // so it is the gateway that must keep the answer off the serial line.
    Pty.Write(WithCrc(Hex("00 06 0007 1234")));
    ASSERT_TRUE(Server.WaitForRequests(1));
    EXPECT_EQ(HexText(Exchange(ReadTwo, ReadTwoAnswer.size())), HexText(ReadTwoAnswer));
    const auto requests = Server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(HexText(requests[0]), HexText(Hex("0001 0000 0006 00 06 0007 1234")));
}

TEST_F(GatewayTest, ServerStoppedGivesNoAnswerAndIsReconnectedWhenBack)
{
    ASSERT_EQ(HexText(Exchange(ReadTwo, ReadTwoAnswer.size())), HexText(ReadTwoAnswer));
    const uint16_t port = Server.Port();
    // Ends the listener and the open connection but keeps the recorded requests, so the list
    // checked at the end spans both runs of the server.
    Server.Stop();

    Pty.Write(ReadTwo);
    // One relay for the exchange above and one for the request just dropped.
    ASSERT_TRUE(WaitRelaysDone(2));

    Server.Start(port);
    EXPECT_EQ(HexText(Exchange(ReadTwo, ReadTwoAnswer.size())), HexText(ReadTwoAnswer));
    const auto requests = Server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The dropped request took no transaction number.
    EXPECT_EQ(TidOf(requests[1]), 2);
}

TEST_F(GatewayTest, DeviceThatGoesAwayEndsTheReaderAndStopStillWorks)
{
    ASSERT_EQ(HexText(Exchange(ReadTwo, ReadTwoAnswer.size())), HexText(ReadTwoAnswer));
    // Closing the master end hangs up the slave end that the gateway has open, much like
    // unplugging a serial adapter.
    Pty.CloseMaster();
    // The event thread ends by itself instead of spinning on the hung-up device.
    ASSERT_TRUE(WaitUntil([&] { return Gateway.ComPort().Lost(); }, 5s));
    Gateway.StopGateway();
    EXPECT_FALSE(Gateway.ComPort().Connected());

    // The same gateway object must be usable again on another device after losing the first.
    TPty next;
    Gateway.ComPort().Settings().Port = next.SlavePath;
    std::string error;
    ASSERT_TRUE(Gateway.StartGateway(Server.Port(), error));
    next.Write(ReadTwo);
    EXPECT_EQ(HexText(next.Read(ReadTwoAnswer.size(), 3s)), HexText(ReadTwoAnswer));
}

// A server that, like the program's own with "View request" on, waits for the main thread
// before it answers.
class GatewayStopTest : public GatewayTest {
protected:
    // The responder is set in the constructor, before SetUp starts the server, so it is in place
    // for the first request.
    GatewayStopTest()
    {
        Server.SetResponder([this](const TBytes& Request, size_t) {
            // The work is empty because only the wait matters: the server's thread stays here
            // until the main thread's queue is run or shut down.
            MainThread.Synchronize([] {});
            return Server.Serve(Request);
        });
    }
    ~GatewayStopTest() override
    {
        // A server still waiting is let go before it stops.
        MainThread.Shutdown();
        // The server belongs to the base class and would outlive MainThread, which its responder
        // uses. Its thread is therefore joined here; the later Stop in its own destructor finds
        // nothing to join and returns.
        Server.Stop();
    }

    THeadlessMainThread MainThread;
};

TEST_F(GatewayStopTest, RelayInFlightIsAnsweredWhileTheStopRunsQueuedWork)
{
    TEventLog eventLog("start");
    Pty.Write(ReadTwo);
    // A request is recorded just before the responder is called, so from here the answer depends
    // on the main thread running its queue.
    ASSERT_TRUE(Server.WaitForRequests(1));
    StopGatewayLogged(Gateway, eventLog, MainThread);
    EXPECT_FALSE(Gateway.ComPort().Connected());
    EXPECT_EQ(eventLog.Lines().back(), "COM port stopped");
    // The answer was written before the port closed and is still waiting in the terminal, so it
    // can be read after the stop.
    EXPECT_EQ(HexText(Pty.Read(ReadTwoAnswer.size(), 3s)), HexText(ReadTwoAnswer));
}

TEST_F(GatewayStopTest, StopWithoutQueuedWorkWakesTheRelayAtOnce)
{
    Pty.Write(ReadTwo);
    ASSERT_TRUE(Server.WaitForRequests(1));
    const auto started = TClock::now();
    // Nothing runs the main thread's queue during this call, so the server cannot answer, and the
    // stop itself has to end the relay's wait.
    Gateway.StopGateway();
    // Left waiting, the relay would hold the stop for the whole read limit.
    EXPECT_LT(TClock::now() - started, TGatewayFrm::ReadTimeout);
    EXPECT_FALSE(Gateway.ComPort().Connected());
}

// How the TCP answer to the first request is spoilt, and whether it still reaches the master.
struct TAnswerCase {
    const char* Name;
    // Receives the correct TCP answer and returns what the server sends in its place, including
    // whether it pauses after the header or closes the connection.
    std::function<TModbusTestServer::TAnswer(const TBytes& Good)> Spoil;
    bool Answered;
};

class GatewayAnswerTest : public GatewayTest, public ::testing::WithParamInterface<TAnswerCase> { };

TEST_P(GatewayAnswerTest, AnswerIsFramedByItsLengthAndTheNextExchangeWorks)
{
    Server.SetResponder([&](const TBytes& Request, size_t Index) {
        auto answer = Server.Serve(Request);
        // Index counts requests over the server's whole life and not per connection, so the second
        // request gets a good answer even when the first case closed the connection.
        return Index == 0 ? GetParam().Spoil(answer.Bytes) : answer;
    });
    const TBytes answer = ReadTenAnswer();
    Pty.Write(ReadTen);
    if (GetParam().Answered) {
        EXPECT_EQ(HexText(Pty.Read(answer.size(), 3s)), HexText(answer));
    } else {
        // With no serial answer to wait for, the arrival of the request at least shows that the
        // first frame was complete before the second is written.
        ASSERT_TRUE(Server.WaitForRequests(1));
    }
    // Nothing else came back for the first request: the next bytes answer the second.
    EXPECT_EQ(HexText(Exchange(ReadTwo, ReadTwoAnswer.size())), HexText(ReadTwoAnswer));
}

INSTANTIATE_TEST_SUITE_P(Cases, GatewayAnswerTest,
    ::testing::ValuesIn(std::vector<TAnswerCase> {
        { "InTwoPieces",
            [](const TBytes& Good) {
                // The six header bytes go out first and the rest 50 ms later, so the gateway has
                // to keep reading until the announced length is there.
                return TModbusTestServer::TAnswer { Good, false, 50ms };
            },
            true },
        { "WithBytesAfterIt",
            [](const TBytes& Good) {
                TBytes bytes = Good;
                for (uint8_t b : Hex("DEAD BEEF"))
                    bytes.push_back(b);
                return TModbusTestServer::TAnswer { bytes };
            },
            true },
        { "AfterALateAnswerToAnEarlierRequest",
            [](const TBytes& Good) {
                // A complete frame whose number 0xFFFF does not match the request's 1. It has to
                // be passed over and the good frame behind it used.
                TBytes bytes = Mbap(0xFFFF, Hex("01 03 02 ABCD"));
                bytes.insert(bytes.end(), Good.begin(), Good.end());
                return TModbusTestServer::TAnswer { bytes };
            },
            true },
        //  tid  pid  len
        { "LengthZero", [](const TBytes&) { return TModbusTestServer::TAnswer { Hex("0001 0000 0000") }; }, false },
        { "UnitIdentifierOnly", [](const TBytes&) { return TModbusTestServer::TAnswer { Hex("0001 0000 0001 01") }; },
            false },
        { "LengthAboveTheSerialBuffer",
            [](const TBytes&) { return TModbusTestServer::TAnswer { Mbap(1, TBytes(259, 0x01)) }; }, false },
        { "ShorterThanItsHeader",
            [](const TBytes&) {
                // Three of the six header bytes, then the connection closes.
                return TModbusTestServer::TAnswer { Hex("0001 00"), true };
            },
            false },
        { "ShorterThanItsLength",
            [](const TBytes& Good) {
                // The full answer is 29 bytes, a header of 6 and a body of 23. Only 25 are sent,
                // so the body stops at 19 of the 23 bytes its length field promises.
                return TModbusTestServer::TAnswer { TBytes(Good.begin(), Good.end() - 4), true };
            },
            false },
        { "ConnectionClosedWithoutAnswer",
            [](const TBytes&) {
                return TModbusTestServer::TAnswer { {}, true };
            },
            false },
    }),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(GatewayStart, FailedConnectThrowsLeavingTheSerialSideOpenAndRelaysConnectLater)
{
    TPty pty;
    uint16_t port = 0;
    {
        // Borrows a free port number and gives it up at the end of the block, so that nothing
        // listens there when the gateway tries to connect.
        TModbusTestServer probe;
        probe.Start();
        port = probe.Port();
    }
    TGatewayFrm gateway;
    gateway.ComPort().Settings().Port = pty.SlavePath;
    std::string error;
    EXPECT_THROW(gateway.StartGateway(port, error), ESocketError);
    EXPECT_TRUE(gateway.ComPort().Connected());

    TModbusTestServer server;
    server.Start(port);
    // No second StartGateway is needed: the relay for this frame makes the missing connection
    // itself.
    pty.Write(ReadTwo);
    EXPECT_EQ(HexText(pty.Read(ReadTwoAnswer.size(), 3s)), HexText(ReadTwoAnswer));
}

// A port that cannot be opened: StartGateway says so without blocking, and still connects.
struct TBadPortCase {
    const char* Name;
    // Runs after a working terminal has been set as the port, so a case changes only what it wants
    // to break.
    std::function<void(const std::filesystem::path& Dir, TComSettings& Settings)> Prepare;
};

class GatewayBadPortTest : public ::testing::TestWithParam<TBadPortCase> {
protected:
    TTempFolder Folder;
    TPty Pty;
};

TEST_P(GatewayBadPortTest, StartReportsTheErrorTextAndStillConnects)
{
    TModbusTestServer server;
    server.Start();
    TGatewayFrm gateway;
    gateway.ComPort().Settings().Port = Pty.SlavePath;
    GetParam().Prepare(Folder.Path(), gateway.ComPort().Settings());

    std::string error;
    // Runs on another thread so that an open that hangs shows as a timeout in the wait below.
    auto started = std::async(std::launch::async, [&] { return gateway.StartGateway(server.Port(), error); });
    ASSERT_EQ(started.wait_for(5s), std::future_status::ready) << "opening blocked";
    // A serial failure is reported by the return value and the text, unlike a failed TCP connect,
    // which throws.
    EXPECT_FALSE(started.get());
    EXPECT_EQ(error, "COM port: Error opening com port");
    EXPECT_FALSE(gateway.ComPort().Connected());
    EXPECT_TRUE(server.WaitForConnections(1));
}

INSTANTIATE_TEST_SUITE_P(Cases, GatewayBadPortTest,
    ::testing::ValuesIn(std::vector<TBadPortCase> {
        { "Missing", [](const auto& Dir, auto& S) { S.Port = (Dir / "ttyNone").string(); } },
        { "DefaultName", [](const auto&, auto& S) { S.Port = TComSettings {}.Port; } },
        { "RegularFile",
            [](const auto& Dir, auto& S) {
                S.Port = (Dir / "file").string();
                // The temporary stream is closed at the end of this statement, so the file exists
                // with its content before the gateway opens it.
                std::ofstream(S.Port) << "x";
            } },
        { "Fifo",
            [](const auto& Dir, auto& S) {
                S.Port = (Dir / "fifo").string();
                // Opening a FIFO for one direction normally blocks until the other end is opened,
                // which nobody does here. Mode 0600 lets the owner read and write, so permissions
                // are not what makes the start fail.
                mkfifo(S.Port.c_str(), 0600);
            } },
        { "DevZero", [](const auto&, auto& S) { S.Port = "/dev/zero"; } },
        { "Directory", [](const auto& Dir, auto& S) { S.Port = Dir.string(); } },
        { "CustomRateZero",
            [](const auto&, auto& S) {
                S.BaudRate = TBaudRate::Custom;
                // The port is still the working terminal here, so the rate alone must make the
                // start fail.
                S.CustomBaudRate = 0;
            } },
        { "CustomRateAbsurd",
            [](const auto&, auto& S) {
                S.BaudRate = TBaudRate::Custom;
                // Still fits in a signed 32-bit integer, so it has to be refused as a rate and not
                // through overflow.
                S.CustomBaudRate = 2'000'000'000;
            } },
    }),
    [](const auto& Info) { return std::string(Info.param.Name); });

// A third-party RTU master (pymodbus over pyserial) on a second pseudo-terminal, joined to
// the gateway's by a null-modem copy.
TEST(GatewayThirdPartyMaster, PymodbusReadsWritesAndGetsAnException)
{
    if (access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "/usr/bin/python3 is missing";
    TPty gatewaySide;
    TPty masterSide;
    // Declared after both terminals so that it is destroyed before the descriptors it copies
    // between.
    TPtyCable cable(gatewaySide.MasterFd, masterSide.MasterFd);
    TModbusTestServer server;
    server.Start();
    TGatewayFrm gateway;
    gateway.ComPort().Settings().Port = gatewaySide.SlavePath;
    gateway.ComPort().Settings().BaudRate = TBaudRate::Br19200;
    // Rate and stop bits match the arguments given to the client in the script.
    gateway.ComPort().Settings().StopBits = TStopBits::Sb2;
    std::string error;
    ASSERT_TRUE(gateway.StartGateway(server.Port(), error)) << error;

    // Each step prints one line that is compared at the end. The last read asks for registers 124
    // and 125, one past the 125 the server has, which it answers with exception 2.
    const char* script = R"(
import sys
from pymodbus.client import ModbusSerialClient
from pymodbus.pdu import ExceptionResponse
client = ModbusSerialClient(sys.argv[1], baudrate=19200, stopbits=2, timeout=2)
if not client.connect():
    sys.exit("no port")
r = client.read_holding_registers(0, 3, slave=1)
print("read", *r.registers)
w = client.write_register(7, 0x1234, slave=1)
print("write", w.address, w.value)
r = client.read_holding_registers(7, 1, slave=1)
print("reread", *r.registers)
e = client.read_holding_registers(124, 2, slave=1)
print("exception", isinstance(e, ExceptionResponse) and e.exception_code)
client.close()
)";
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output goes into the pipe, so error messages from Python do not disturb the
    // comparison.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const char* argv[] = { "/usr/bin/python3", "-c", script, masterSide.SlavePath.c_str(), nullptr };
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its own write end, or the pipe would never report its end after the
    // child exits.
    close(out[1]);

    std::string output;
    const auto deadline = TClock::now() + 30s;
    // Reads byte by byte until nothing comes back, which means either that the child closed its
    // output or that the deadline passed.
    for (TBytes chunk; !(chunk = ReadFor(out[0], 1, deadline)).empty();)
        output += static_cast<char>(chunk[0]);
    close(out[0]);
    // A child that overran the deadline is killed first, so that waitpid below does not wait for
    // it indefinitely.
    if (TClock::now() > deadline)
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    // The script prints in decimal: 4096 to 4098 are 0x1000 to 0x1002, and 4660 is the 0x1234
    // written to register 7 and read back.
    EXPECT_EQ(output, "read 4096 4097 4098\nwrite 7 4660\nreread 4660\nexception 2\n");
}
