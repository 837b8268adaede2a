// The Run/Stop command and the request handlers of the emulator, over real sockets.
#include "common/base/Errors.h"
#include "common/headless/HeadlessMainThread.h"
#include "emulator/core/Emulator.h"
#include "support/FreePort.h"
#include "support/LoopbackClient.h"
#include "support/TempFolder.h"
#include "support/TestCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <pty.h>
#include <thread>

namespace {
using namespace std::chrono_literals;

// Builds a Modbus TCP read request of 12 bytes, high byte first in each 16-bit field. The length
// field is 6 because it counts what follows it: unit, function, address and count. Address 990 is
// 0x03DE and goes out as 3, 0xDE.
std::vector<uint8_t> ReadRegisters(uint16_t Tid, uint8_t Unit, uint16_t Address, uint16_t Count)
{
    return { uint8_t(Tid >> 8), uint8_t(Tid), 0, 0, 0, 6, Unit, 3, uint8_t(Address >> 8), uint8_t(Address),
        uint8_t(Count >> 8), uint8_t(Count) };
}

// An emulator with a new project, serving on a port the system picks.
struct TEmulatorRig {
    TEmulatorRig()
        : Recent("Regsim", Folder.Path())
        , Emulator(MainThread, Recent)
    {
        // Port 0 lets the system choose, so rigs can run side by side; the port in use is known
        // from ServerPort() only after Run. A test that needs a fixed port overwrites the setting
        // before Run.
        Emulator.Project.New();
        Emulator.Settings.TcpIpPort = 0;
    }

    // Returns a copy, so a result kept in a variable does not show lines logged later; tests call
    // it again after each step.
    std::vector<std::string> Lines() const
    {
        return { Emulator.EventLog.Lines().begin(), Emulator.EventLog.Lines().end() };
    }

    // Runs Master over a connection of its own thread while the main thread takes the
    // lines the handlers hand over, and then the last of them.
    void AsMaster(const std::function<void(TLoopbackClient&)>& Master)
    {
        // Tells the main thread that the master is finished, so it can keep taking queued work
        // until then. A plain join here would hang as soon as a handler waits for its log line to
        // be taken.
        std::atomic<bool> done { false };
        std::thread master([&] {
            try {
                TLoopbackClient client(Emulator.ServerPort());
                Master(client);
            } catch (const std::exception& e) {
                // An exception that leaves a thread function ends the whole process, so it is
                // turned into a test failure here.
                ADD_FAILURE() << e.what();
            }
            // Set outside the try block, so a master that threw also ends the loop below.
            done = true;
        });
        while (!done)
            MainThread.WaitAndProcess(5ms);
        master.join();
        // Work may have been queued after the loop's last pass; this takes it before the test
        // looks at the log.
        MainThread.ProcessPending();
    }

    // Members are built in this order and destroyed in reverse. Recent needs the folder's path,
    // and Emulator is given MainThread and Recent, so Emulator must stay last.
    TTempFolder Folder;
    THeadlessMainThread MainThread;
    TRecentList Recent;
    TEmulator Emulator;
};

// Each test gets a fresh rig. Protected inheritance still lets the test bodies, which are derived
// classes, use the rig's members by their bare names.
class RunControlTest : public ::testing::Test, protected TEmulatorRig { };
}

TEST_F(RunControlTest, RunServesTheMemoryAndStopReleasesThePort)
{
    Emulator.Memory.SetRegisterValue(991, 4242); // address 990
    Emulator.EventLog.SetViewRequest(true);
    Emulator.Run();
    ASSERT_TRUE(Emulator.Running());
    EXPECT_TRUE(Emulator.RunRequested());
    EXPECT_EQ(Lines(), std::vector<std::string> { "Emulator running" });
    EXPECT_FALSE(Emulator.Commands().Save);
    const uint16_t port = Emulator.ServerPort();

    // Written by the master thread and read only after the join, so it needs no lock.
    std::vector<uint8_t> reply;
    std::thread master([&] {
        TLoopbackClient client(port);
        client.Send(ReadRegisters(1, 1, 990, 10));
        reply = client.Receive(9 + 20);
        client.Send(ReadRegisters(2, 1, 995, 10)); // past register 1000
        // An exception reply has 9 bytes: the 7-byte header, the function with its top bit set (3
        // becomes 0x83), and the exception code.
        auto exception = client.Receive(9);
        EXPECT_EQ(exception.at(7), 0x83);
        EXPECT_EQ(exception.at(8), 2);
    });
    // The handlers wait for the main thread to take their log lines.
    while (Lines().back().rfind("Refused", 0) != 0)
        MainThread.WaitAndProcess(5ms);
    // The loop above ends once the refusal is logged, which is the last line the master's two
    // requests cause, so no handler is left waiting for this thread.
    master.join();
    const auto lines = Lines();
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
        (std::vector<std::string> { "Read registers from 127.0.0.1 / Start 990 Count 10",
            "Refused: exception 2 to 127.0.0.1 / Function 3: address out of range" }));
    // The size is 7 header bytes, the function, the byte count and 10 registers of 2 bytes. The
    // first register is therefore at bytes 9 and 10: 0x10 and 0x92 give 4096 + 146 = 4242.
    ASSERT_EQ(reply.size(), 29u);
    EXPECT_EQ(reply[9] << 8 | reply[10], 4242);
    EXPECT_TRUE(Emulator.RxLed.IsLit());
    EXPECT_FALSE(Emulator.TxLed.IsLit()) << "a read lights Rx only";

    Emulator.Stop();
    EXPECT_FALSE(Emulator.Running());
    EXPECT_EQ(Lines().back(), "Emulator stopped");
    EXPECT_TRUE(Emulator.Commands().Save);
    // The client's constructor connects, so it has to throw once nobody listens on the old port.
    EXPECT_THROW(TLoopbackClient { port }, std::runtime_error);
}

// Each refused request is one line naming the master and the exception code, and only
// while "View request" is on.
TEST_F(RunControlTest, RefusedRequestsAreLoggedWithViewRequest)
{
    Emulator.Run();
    ASSERT_TRUE(Emulator.Running());
    // Sends the same four bad requests with the log setting on or off. The codes must be the same
    // both times; only the log may differ.
    auto refuse = [&](bool ViewRequest) {
        Emulator.EventLog.SetViewRequest(ViewRequest);
        std::vector<uint8_t> codes;
        AsMaster([&](TLoopbackClient& client) {
            auto send = [&](std::vector<uint8_t> Request) {
                client.Send(Request);
                // at() throws when the reply is too short, and AsMaster reports that as a failure
                // instead of reading past the end.
                codes.push_back(client.Receive(9).at(8));
            };
            send(ReadRegisters(1, 4, 0, 1)); // unit 4 is not served
            send(ReadRegisters(2, 1, 995, 10)); // past register 1000
            send(ReadRegisters(3, 1, 0, 126)); // above 125 registers
            // The length is 2 here, since only the unit and the function follow.
            send({ 0, 4, 0, 0, 0, 2, 1, 7 }); // function 7
        });
        EXPECT_EQ(codes, (std::vector<uint8_t> { 4, 2, 3, 1 }));
    };
    refuse(false);
    EXPECT_EQ(Lines(), std::vector<std::string> { "Emulator running" });
    refuse(true);
    // The log still starts with the line from Run, so the first round added nothing. The unknown
    // function is the one request that gives two lines.
    EXPECT_EQ(Lines(),
        (std::vector<std::string> { "Emulator running",
            "Refused: exception 4 to 127.0.0.1 / Function 3: unit not served",
            "Refused: exception 2 to 127.0.0.1 / Function 3: address out of range",
            "Refused: exception 3 to 127.0.0.1 / Function 3: quantity out of range",
            "Refused: exception 1 to 127.0.0.1 / Function 7: unknown function", "Invalid function code 7" }));
    Emulator.Stop();
}

// Function 4 and function 2 serve the table their mode names, masters cannot write them,
// and the access map refuses before anything is stored, each refusal logged with its reason.
TEST_F(RunControlTest, InputTablesAndTheAccessMapAreServed)
{
    Emulator.Project.SetInputTables(TInputRegisterMode::Own, 20, TDiscreteInputMode::Own, 8);
    // Numbers passed to Tables and Memory count from 1, while addresses on the wire count from 0.
    // Register 20 is thus address 19, the last of the 20, and discrete input 2 is address 1.
    Emulator.Tables.SetRegister(TMemoryTable::InputRegisters, 20, 0x1234);
    Emulator.Tables.SetBit(TMemoryTable::DiscreteInputs, 2, true);
    Emulator.Memory.SetRegisterValue(1, 0x5555);
    // The first list holds the gaps and the second the read-only addresses: 10 to 19 are not
    // served at all, and 0 can be read but not written.
    Emulator.Settings.AccessMap.HoldingRegisters = { TAddressRanges({ { 10, 19 } }), TAddressRanges({ { 0, 0 } }) };
    Emulator.EventLog.SetViewRequest(true);
    Emulator.Run();
    ASSERT_TRUE(Emulator.Running());
    std::vector<std::vector<uint8_t>> replies;
    AsMaster([&](TLoopbackClient& client) {
        // Size is the whole reply expected: 11 bytes for one register, 10 for eight bits packed
        // into one byte, 9 for an exception.
        auto send = [&](std::vector<uint8_t> Request, size_t Size) {
            client.Send(Request);
            replies.push_back(client.Receive(Size));
        };
        send({ 0, 1, 0, 0, 0, 6, 1, 4, 0, 19, 0, 1 }, 11); // input register 19
        send({ 0, 2, 0, 0, 0, 6, 1, 4, 0, 20, 0, 1 }, 9); // past its 20 registers
        send({ 0, 3, 0, 0, 0, 6, 1, 2, 0, 0, 0, 8 }, 10); // the eight discrete inputs
        send({ 0, 4, 0, 0, 0, 6, 1, 6, 0, 0, 0, 7 }, 9); // read-only holding register 0
        // Addresses 9 and 10 are asked for. Address 9 alone would be served, but one address in
        // the gap refuses the whole request.
        send({ 0, 5, 0, 0, 0, 6, 1, 3, 0, 9, 0, 2 }, 9); // into the gap at 10
        send({ 0, 6, 0, 0, 0, 6, 1, 3, 0, 0, 0, 1 }, 11); // register 0 still as it was
    });
    // A master that failed early leaves fewer replies, and the indexing below would then run past
    // the end.
    ASSERT_EQ(replies.size(), 6u);
    EXPECT_EQ(replies[0], (std::vector<uint8_t> { 0, 1, 0, 0, 0, 5, 1, 4, 2, 0x12, 0x34 }));
    EXPECT_EQ(replies[1], (std::vector<uint8_t> { 0, 2, 0, 0, 0, 3, 1, 0x84, 2 }));
    // Bits are packed from the lowest up, so address 1 alone being set gives 0x02.
    EXPECT_EQ(replies[2], (std::vector<uint8_t> { 0, 3, 0, 0, 0, 4, 1, 2, 1, 0x02 }));
    EXPECT_EQ(replies[3], (std::vector<uint8_t> { 0, 4, 0, 0, 0, 3, 1, 0x86, 2 }));
    EXPECT_EQ(replies[4], (std::vector<uint8_t> { 0, 5, 0, 0, 0, 3, 1, 0x83, 2 }));
    // Still 0x5555 and not 7: the refused write stored nothing.
    EXPECT_EQ(replies[5], (std::vector<uint8_t> { 0, 6, 0, 0, 0, 5, 1, 3, 2, 0x55, 0x55 }));
    EXPECT_EQ(Lines(),
        (std::vector<std::string> { "Emulator running", "Read input registers from 127.0.0.1 / Start 19 Count 1",
            "Refused: exception 2 to 127.0.0.1 / Function 4: address out of range",
            "Read discrete inputs from 127.0.0.1 / Start 0 Count 8",
            "Refused: exception 2 to 127.0.0.1 / Function 6: read-only address",
            "Refused: exception 2 to 127.0.0.1 / Function 3: address in a gap of the map",
            "Read registers from 127.0.0.1 / Start 0 Count 1" }));
    Emulator.Stop();
}

TEST_F(RunControlTest, PortInUseLogsTheGuessThenThePortAndReasonAndTheButtonPopsUp)
{
    Emulator.Run();
    // A second emulator with its own folder and main thread, told to use the port the first one
    // already holds.
    TEmulatorRig other;
    other.Emulator.Settings.TcpIpPort = Emulator.ServerPort();
    other.Emulator.EventLog.Log("earlier line");
    other.Emulator.Run();
    EXPECT_FALSE(other.Emulator.Running());
    EXPECT_FALSE(other.Emulator.RunRequested());
    const std::string reason
        = "Cannot open TCP port " + std::to_string(Emulator.ServerPort()) + ": Address already in use";
    // The line logged before Run is not expected here: the log of a failed start holds only that
    // start's own lines.
    EXPECT_EQ(
        other.Lines(), (std::vector<std::string> { "Error in running server... (port already in use ?)", reason }));
    EXPECT_EQ(other.Emulator.ServerFailure(), reason);
    Emulator.Stop();
}

TEST_F(RunControlTest, GatewayAndScriptStepsLogInOrder)
{
    int master = -1;
    int slave = -1;
    char name[256];
    // A pseudo-terminal stands in for the serial port: the gateway opens the slave end by its
    // name. Both descriptors stay open until the emulator has stopped.
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    Emulator.Gateway.ComPort().Settings().Port = name;
    Emulator.Settings.TcpIpPort = FreePort();
    Emulator.Settings.GatewayEnabled = true;
    Emulator.Settings.ScriptEnabled = true;
    Emulator.ScriptText = "function main()\n  Log('started')\n  return true\nend\n";

    Emulator.Run();
    // The script has a thread of its own, so its line is only sure to be in the log after its run
    // has ended.
    ASSERT_TRUE(Emulator.ScriptHost.WaitForRun(10s));
    EXPECT_EQ(Lines(),
        (std::vector<std::string> { "Emulator running", "COM port running", "Running script", "[ started ]" }));
    Emulator.Stop();
    const auto lines = Lines();
    // The stopping order is not the exact reverse of the start: the COM port goes first, then the
    // script, and the emulator's own line closes the list.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
        (std::vector<std::string> { "COM port stopped", "Stopping script", "Emulator stopped" }));
    close(master);
    close(slave);
}

TEST_F(RunControlTest, MissingSerialPortLogsItsErrorAndKeepsServing)
{
    Emulator.Gateway.ComPort().Settings().Port = (Folder / "no-such-tty");
    Emulator.Settings.TcpIpPort = FreePort();
    Emulator.Settings.GatewayEnabled = true;
    Emulator.Run();
    // A gateway that cannot open its port does not fail the start; the server runs on without it.
    EXPECT_TRUE(Emulator.Running());
    EXPECT_EQ(Lines(), std::vector<std::string> { "COM port: Error opening com port" });
    Emulator.Stop();
}

TEST_F(RunControlTest, CloseSequenceRunsOnceAndStops)
{
    Emulator.Run();
    Emulator.Exit();
    // The second call must find the closing already done and add no second "Exiting..." line.
    Emulator.Exit();
    EXPECT_FALSE(Emulator.Running());
    const auto lines = Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Exiting..."), 1);
    EXPECT_EQ(lines.back(), "Emulator stopped");
    Emulator.Run();
    EXPECT_FALSE(Emulator.Running()) << "once closing, Run only stops";
}

// Connections hand their log lines to the main thread while it stops the server: the stop
// must neither deadlock nor lose the process.
TEST_F(RunControlTest, ConcurrencyStopWhileFiftyClientsHammerWithViewRequest)
{
    Emulator.EventLog.SetViewRequest(true);
    Emulator.Run();
    const uint16_t port = Emulator.ServerPort();
    std::atomic<int> answered { 0 };
    std::atomic<bool> stop { false };
    std::vector<std::thread> clients;
    // c is captured by value because the loop changes it while the threads start. Each client
    // reads from its own start address, 0 to 49.
    for (int c = 0; c < 50; ++c)
        clients.emplace_back([&, c] {
            try {
                TLoopbackClient client(port);
                for (uint16_t tid = 1; !stop; ++tid) {
                    // A full reply for 10 registers is 29 bytes. A failed send or a short answer
                    // is how a client notices the stop, so it ends quietly and is no test failure.
                    if (!client.Send(ReadRegisters(tid, 1, static_cast<uint16_t>(c), 10))
                        || client.Receive(29, 2s).size() != 29)
                        return;
                    ++answered;
                }
            } catch (const std::exception&) {
            }
        });
    // Stops only after 500 answers, so the server is really under load; the handlers need this
    // thread to take their lines to get that far.
    while (answered < 500)
        MainThread.WaitAndProcess(1ms);
    const auto start = std::chrono::steady_clock::now();
    Emulator.Stop();
    // Leaves room above the 5 s after which a stop gives up on connection threads, so a slow stop
    // passes and a deadlock does not.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 7s);
    EXPECT_EQ(Lines().back(), "Emulator stopped");
    // Set only after Stop has returned, so clients keep sending through the whole stop.
    stop = true;
    for (auto& client : clients)
        client.join();
}

// The script runs on a thread of its own: Run returns while it runs, the server answers
// meanwhile, Stop lets it see Terminated, and closing ends one that ignores it.
TEST_F(RunControlTest, ScriptRunsBesideTheServerUntilStopOrClose)
{
    Emulator.Settings.ScriptEnabled = true;
    // The first loop writes 7 to address 0 until it sees Terminated; the second then spins for as
    // long as the bit at address 0 is set, without looking at Terminated.
    Emulator.ScriptText = "function main()\n  ScriptSpeed = 0\n"
                          "  while not Terminated do SetRegisterValue(0, 7) end\n  Log('saw Terminated')\n"
                          "  while GetBitValue(0) do end\nend\n";
    Emulator.Run();
    ASSERT_TRUE(Emulator.Running());
    EXPECT_TRUE(Emulator.ScriptHost.RunActive());
    std::vector<uint8_t> reply;
    std::thread master([&] {
        TLoopbackClient client(Emulator.ServerPort());
        // The script may not have written yet when the first read arrives, so the read is repeated
        // up to 999 times. The size is tested first, which keeps reply[10] within the reply.
        for (int tid = 1; tid < 1000 && (reply.size() != 11 || reply[10] != 7); ++tid) {
            client.Send(ReadRegisters(static_cast<uint16_t>(tid), 1, 0, 1));
            reply = client.Receive(11);
        }
    });
    // This thread takes no queued work while it waits, so the answers also show that neither the
    // server nor the script depends on it here.
    master.join();
    ASSERT_EQ(reply.size(), 11u);
    EXPECT_EQ(reply[10], 7) << "the master reads what the running script wrote";

    Emulator.Stop();
    EXPECT_FALSE(Emulator.ScriptHost.RunActive()) << "Stop waited for the script to see Terminated";
    auto lines = Lines();
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
        (std::vector<std::string> { "[ saw Terminated ]", "Stopping script", "Emulator stopped" }));

    // The second loop ignores Terminated while bit 0 is set: Stop leaves it, closing ends it.
    Emulator.Memory.SetBitValue(1, true);
    Emulator.Run();
    Emulator.Stop();
    EXPECT_TRUE(Emulator.ScriptHost.RunActive());
    Emulator.Exit();
    EXPECT_FALSE(Emulator.ScriptHost.RunActive());
    lines = Lines();
    // The 5 is the script line that was running, the loop on GetBitValue. Exit finds the server
    // already stopped, so "Emulator stopped" is not logged again.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 5, lines.end()),
        (std::vector<std::string> { "[ saw Terminated ]", "Stopping script", "Emulator stopped", "Exiting...",
            "5: The program is closing: the script was ended" }));
}

// A main thread that counts the work queued for it.
class TCountingMainThread : public THeadlessMainThread {
public:
    void Queue(std::function<void()> Work) override
    {
        // The work is queued before it is counted, so whoever is woken by the count finds it
        // already there.
        THeadlessMainThread::Queue(std::move(Work));
        Queued.Add();
    }

    TTestCounter Queued;
};

// A connection thread still in a handler when the emulator goes (a stop gives up on
// connection threads after 5 s) must neither hold the destruction up nor reach the dead
// emulator afterwards.
// The test settings over real sockets: faults and their lines, the capture, RTU over TCP.
TEST_F(RunControlTest, TestSettingsRunWithTheServerAndLogWhatTheyDid)
{
    // A reference into the settings, so these assignments change what the Run below starts with.
    TResponseFaults& faults = Emulator.Settings.Simulation.Faults;
    faults.ExceptionCode = 6;
    // Only function 3 gets the fault; the write with function 6 further down is carried out as
    // usual.
    faults.ExceptionFunctions = { 3 };
    faults.CloseEveryNth = 2;
    const std::string capture = Folder / "run.pcap";
    Emulator.Settings.Simulation.Capture = { true, capture, 1 };
    const uint16_t rtuPort = FreePort();
    Emulator.Settings.Simulation.RtuOverTcpPort = rtuPort;
    Emulator.EventLog.SetViewRequest(true);
    Emulator.Run();
    ASSERT_TRUE(Emulator.Running());
    EXPECT_TRUE(Emulator.Capturing());
    EXPECT_EQ(Lines(),
        (std::vector<std::string> { "Emulator running", "Capturing traffic to " + capture,
            "RTU over TCP running on port " + std::to_string(rtuPort) }));

    std::vector<uint8_t> exception;
    bool closed = false;
    std::vector<uint8_t> rtuAnswer;
    std::atomic<bool> done { false };
    std::thread master([&] {
        TLoopbackClient client(Emulator.ServerPort());
        client.Send(ReadRegisters(1, 1, 0, 1));
        exception = client.Receive(9);
        client.Send(ReadRegisters(2, 1, 0, 1));
        client.Receive(9);
        // The second request is still answered with its exception; the connection is closed after
        // that.
        closed = client.WaitClosed();
        // Write 0x1234 into register 2 at slave 1, CRC low byte first.
        TLoopbackClient rtu(rtuPort);
        rtu.Send(std::vector<uint8_t> { 0x01, 0x06, 0x00, 0x02, 0x12, 0x34, 0x25, 0x7D });
        // A single-register write is answered with an echo of the request, hence the same 8 bytes,
        // CRC included.
        rtuAnswer = rtu.Receive(8);
        done = true;
    });
    // The handlers wait for the main thread to take their lines.
    while (!done)
        MainThread.WaitAndProcess(5ms);
    master.join();
    MainThread.ProcessPending();
    EXPECT_EQ(exception, (std::vector<uint8_t> { 0, 1, 0, 0, 0, 3, 1, 0x83, 6 }));
    EXPECT_TRUE(closed);
    EXPECT_EQ(rtuAnswer, (std::vector<uint8_t> { 0x01, 0x06, 0x00, 0x02, 0x12, 0x34, 0x25, 0x7D }));
    EXPECT_EQ(Emulator.Memory.GetRegisterValue(3), 0x1234);
    const auto running = Lines();
    // Skips the three lines logged at the start. A read answered by a fault gets a fault line in
    // place of the usual "Read registers" line.
    EXPECT_EQ(std::vector<std::string>(running.begin() + 3, running.end()),
        (std::vector<std::string> { "Fault: exception 6 to 127.0.0.1 / Function 3",
            "Fault: exception 6 to 127.0.0.1 / Function 3", "Fault: connection of 127.0.0.1 closed after 2 requests",
            "Write registers from 127.0.0.1 / Start 2 Count 1" }));

    Emulator.SetCaptureOn(false);
    EXPECT_FALSE(Emulator.Capturing());
    EXPECT_EQ(Lines().back(), "Capture stopped");
    Emulator.SetCaptureOn(true);
    EXPECT_TRUE(Emulator.Capturing());
    // Remembers the length of the log so that only the lines added by Stop are compared.
    const size_t before = Lines().size();
    Emulator.Stop();
    const auto stopped = Lines();
    EXPECT_EQ(std::vector<std::string>(stopped.begin() + static_cast<std::ptrdiff_t>(before), stopped.end()),
        (std::vector<std::string> { "RTU over TCP stopped",
            "Faults: 0 not answered, 2 exceptions, 1 connections closed", "Emulator stopped", "Capture stopped" }));
    EXPECT_FALSE(Emulator.Capturing());
    // The header of a pcap file takes 24 bytes, so a larger file holds more than the header.
    EXPECT_GT(std::filesystem::file_size(capture), 24u);
}

TEST(EmulatorLifetime, DestroyingTheEmulatorLetsGoOfAHandlerWaitingToLog)
{
    TTempFolder folder;
    // Declared before the emulator so that it outlives it and can still run work that was queued
    // for it.
    TCountingMainThread mainThread;
    TRecentList recent("Regsim", folder.Path());
    auto emulator = std::make_unique<TEmulator>(mainThread, recent);
    emulator->Project.New();
    emulator->Settings.TcpIpPort = 0;
    emulator->EventLog.SetViewRequest(true);
    emulator->Run();
    TLoopbackClient client(emulator->ServerPort());
    client.Send(ReadRegisters(1, 1, 0, 1));
    // The read's handler hands its log line over and waits for this thread to take it.
    ASSERT_TRUE(mainThread.Queued.WaitFor(1));
    const auto start = std::chrono::steady_clock::now();
    emulator.reset();
    // The limit is below the server's 5 s, so a destructor that merely waits for the handler to be
    // given up fails the test.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s) << "the destructor waited the server's 5 s out";
    // The line queued before the end must not reach the emulator's log now.
    mainThread.ProcessPending();
}

// One command line and the state expected after it; AutoStart is the expected result of
// ApplyCommandLine itself.
struct TCommandLineCase {
    const char* Name;
    std::vector<std::string> Args; // "$P" stands for the project's path
    bool AutoStart;
    bool ProjectOpen;
    int32_t Slave;
    int32_t Port;
    const char* SettingsName;
};

class CommandLineTest : public RunControlTest, public ::testing::WithParamInterface<TCommandLineCase> { };

TEST_P(CommandLineTest, AppliesPositionalArgumentsInOrder)
{
    const auto& c = GetParam();
    // The project enables its gateway; a command-line open switches it off.
    Emulator.Settings.TcpIpPort = 502;
    Emulator.Settings.GatewayEnabled = true;
    Emulator.Settings.Simulation.RtuOverTcpPort = 1503; // the gateway's too
    Emulator.Project.Save(Folder / "plant");
    Emulator.Project.Close();
    // Back to the defaults, so settings found later come from the project file or the arguments.
    // Where no project opens, slave 1 and port 502 are these defaults.
    Emulator.Settings = {};
    std::vector<std::string> args;
    for (const auto& a : c.Args)
        args.push_back(a == "$P" ? Folder / "plant.RSIM" : a);
    EXPECT_EQ(Emulator.ApplyCommandLine(args, false), c.AutoStart) << c.Name;
    EXPECT_EQ(Emulator.Project.State() == TProjectState::Open, c.ProjectOpen) << c.Name;
    EXPECT_EQ(Emulator.Settings.ModbusSlave, c.Slave) << c.Name;
    EXPECT_EQ(Emulator.Settings.TcpIpPort, c.Port) << c.Name;
    EXPECT_EQ(Emulator.SettingsName(), c.SettingsName) << c.Name;
    if (c.ProjectOpen) {
        EXPECT_FALSE(Emulator.Settings.GatewayEnabled) << c.Name;
        EXPECT_EQ(Emulator.Settings.Simulation.RtuOverTcpPort, 0) << c.Name;
    }
}

// A leading $ marks a hexadecimal number: $5DE is 1280 + 208 + 14 = 1502. Arguments apply from
// left to right up to the first bad one: "BadPort" keeps slave 7 but not the port, and
// "BadInstance" ignores the valid port after it. Only three good arguments ask for an automatic
// start.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLineTest,
    ::testing::ValuesIn(std::vector<TCommandLineCase> {
        // name              args                       auto   open   slave port  settings
        { "AllThree", { "$P", "7", "1502" }, true, true, 7, 1502, "Regsim-7" },
        { "HexPort", { "$P", "7", "$5DE" }, true, true, 7, 1502, "Regsim-7" },
        { "OnlyProject", { "$P" }, false, true, 1, 502, "Regsim" },
        { "BadInstance", { "$P", "x7", "1502" }, false, true, 1, 502, "Regsim" },
        { "BadPort", { "$P", "7", "15o2" }, false, true, 7, 502, "Regsim-7" },
        { "MissingProject", { "/no/such/plant.RSIM", "7", "1502" }, false, false, 1, 502, "Regsim" },
        { "EmptyProject", { "", "7", "1502" }, false, false, 1, 502, "Regsim" },
        { "Nothing", {}, false, false, 1, 502, "Regsim" },
    }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(RunControlTest, AProjectNameInALoopOfLinksIsAFileErrorNotAMissingProject)
{
    // The link points to its own name in the same folder, so following it never reaches a file.
    std::filesystem::create_symlink("loop.RSIM", Folder / "loop.RSIM");
    try {
        Emulator.ApplyCommandLine({ Folder / "loop.RSIM", "7", "1502" }, false);
        // Reached only if nothing was thrown. A project that is merely missing gives no exception,
        // so this case must stay distinct from that one.
        FAIL() << "no error";
    } catch (const EFileError& e) {
        EXPECT_EQ(std::string(e.what()),
            "Cannot open file \"" + Folder / "loop.RSIM" + "\". Too many levels of symbolic links");
    }
}

TEST_F(RunControlTest, GeneratorsTickFromRunToStopAndThoseThatCannotWriteAreToldAndLeftOut)
{
    SetGenerator(Emulator.Settings.Generators, ParseGeneratorOption("holding:0=constant:value=7"));
    // This generator and the next cannot write: the new project has no input registers of its own,
    // and address 5000 is past the 1000 holding registers.
    SetGenerator(Emulator.Settings.Generators, ParseGeneratorOption("input:0=uptime"));
    SetGenerator(Emulator.Settings.Generators, ParseGeneratorOption("holding:5000=uptime"));
    Emulator.Run();
    ASSERT_TRUE(Emulator.Running());
    EXPECT_TRUE(Emulator.Generators.Active());
    // The first tick runs before the server listens.
    EXPECT_EQ(Emulator.Memory.GetRegisterValue(1), 7);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Emulator running");
    // Matches only the start of the line, up to the first generator left out; the reason after it
    // is not fixed by the test and is printed on failure.
    EXPECT_EQ(lines[1].rfind("Generators not started: 2, the first: generator input:0: ", 0), 0u) << lines[1];
    Emulator.Stop();
    EXPECT_FALSE(Emulator.Generators.Active());
}
