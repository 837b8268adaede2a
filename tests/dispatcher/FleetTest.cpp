/*
 * Drives the fleet with real child processes, a shell script standing in for the emulator, and
 * checks the slots, the log lines and how the processes end. The fixture writes the script into a
 * temporary folder, points the fleet at it and shortens the pauses; a test then loads the table,
 * calls Run and reads the args and facts files the script leaves, named by port. The script puts
 * its args file in place after everything else it reports, so waiting for that one file is enough.
 * Work queued on the main thread before Run is how a test acts in the middle of the starts.
 */
#include "dispatcher/core/Fleet.h"

#include "common/files/EmulatorProjectFiles.h"
#include "common/headless/HeadlessMainThread.h"
#include "dispatcher/core/EmulatorProcess.h"
#include "support/TempFolder.h"

#include "DispatchTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// Stands in for the emulator: records its arguments (NUL-separated), where its standard
// input comes from, whether the descriptor named by FAKE_FD reached it and whether it
// leads its own process group, writes a line to each output, then waits to be ended
// (ignoring SIGTERM when FAKE_IGNORE_TERM is set), or ends with status N at once when its
// project is "exit:N", as an emulator that cannot listen does, or listens on its port when
// its project is "listen".
constexpr const char* FakeEmulator = R"SH(#!/bin/bash
[ -n "$FAKE_IGNORE_TERM" ] && trap '' TERM
d=$(dirname "$0")
# The last three arguments are the project, the unit and the port, whatever the options.
project=${@: -3:1}
port=${@: -1}
printf '%s\0' "$@" > "$d/.args-$port"
{
  readlink /proc/$$/fd/0
  if [ -e /proc/$$/fd/$FAKE_FD ]; then echo inherited; else echo closed; fi
  if [ "$(cut -d' ' -f5 /proc/$$/stat)" = "$$" ]; then echo leader; else echo member; fi
} > "$d/.facts-$port"
echo "out $port"
echo "err $port" >&2
mv "$d/.facts-$port" "$d/facts-$port"
mv "$d/.args-$port" "$d/args-$port"
case "$project" in
  exit:*) exit "${project#exit:}" ;;
  listen) exec /usr/bin/python3 -c 'import socket, sys, time
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1])))
s.listen()
time.sleep(60)' "$port" ;;
esac
exec sleep 60
)SH";

// Polls until Path exists. The script writes under a dotted name and renames, so a file seen here
// is already complete and can be read at once.
bool WaitForFile(const std::string& Path, std::chrono::milliseconds Limit = 10s)
{
    const auto deadline = TClock::now() + Limit;
    while (!std::filesystem::exists(Path)) {
        // Tested after the look at the file, so even a limit of zero looks once.
        if (TClock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// The child's wait status once it has ended; -1 when it has not within Limit, or is no
// child (left) to wait for.
int WaitForExit(pid_t Pid, std::chrono::milliseconds Limit = 10s)
{
    const auto deadline = TClock::now() + Limit;
    for (;;) {
        int status = 0;
        // WNOHANG gives 0 while the child still runs, which leads to another round. The status is
        // returned raw and has to be taken apart with WIFSIGNALED and the like: on Linux an exit
        // with 3 reads as 768.
        const pid_t result = waitpid(Pid, &status, WNOHANG);
        if (result == Pid)
            return status;
        if (result < 0 || TClock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(5ms);
    }
}

// True once Pid has ended, looked at without reaping it; false when it has not within Limit.
bool WaitUntilEnded(pid_t Pid, std::chrono::milliseconds Limit = 10s)
{
    const auto deadline = TClock::now() + Limit;
    for (;;) {
        // Zeroed because waitid also returns 0 when no child has ended yet; only si_pid tells the
        // two apart. WNOWAIT leaves the child waitable, so the fleet can still reap it and read
        // its status.
        siginfo_t info {};
        if (waitid(P_PID, static_cast<id_t>(Pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == Pid)
            return true;
        if (TClock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
}

// Every part is closed by a NUL, as the script's printf writes them, so an empty argument
// survives: the bytes of "--", "" and "3" give three parts. Bytes after the last NUL would be
// dropped.
std::vector<std::string> SplitNul(const std::string& Bytes)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t end; (end = Bytes.find('\0', start)) != std::string::npos; start = end + 1)
        parts.push_back(Bytes.substr(start, end - start));
    return parts;
}

// Dispatch and Fleet are built from the members above them, so those have to stay declared first:
// they are constructed earlier and destroyed later. Tests change Settings and Table after
// construction and before Run, which is when the new values take effect.
class FleetTest : public ::testing::Test {
protected:
    TTempFolder Folder;
    THeadlessMainThread MainThread;
    TEventLog EventLog { "start" };
    // 47000 is the port of the first row; the row at position i gets 47000 + i, so the second
    // row's script writes args-47001.
    TDispatcherSettings Settings { 0, 47000, false };
    TUnitTable Table;
    TGatewayFrm Gateway;
    std::unique_ptr<TDispatchFrm> Dispatch = std::make_unique<TDispatchFrm>(MainThread, EventLog, Settings, Table);
    std::unique_ptr<TFleet> Fleet = std::make_unique<TFleet>(MainThread, EventLog, Settings, Table, *Dispatch, Gateway);
    // Each line in the order it was added. It keeps lines that the event log itself has since
    // cleared.
    std::vector<std::string> Lines;
    // Processes a test answers for itself because the fleet may no longer do so; the destructor
    // kills and reaps them.
    std::vector<pid_t> Leftovers;

    FleetTest()
    {
        PutFile(Folder / "regsim", FakeEmulator);
        chmod((Folder / "regsim").c_str(), 0755);
        Fleet->EmulatorProgram = Folder / "regsim";
        // The fake takes its orders where an emulator takes its project.
        Fleet->ProjectCheck = nullptr;
        Fleet->OutputDir = Folder / "out";
        // The pause after each start, cut short here; tests about the pause set their own.
        Fleet->StartPause = 1ms;
        Dispatch->DrainRound = 1ms;
        EventLog.OnLineAdded = [this](const std::string& Line) { Lines.push_back(Line); };
    }
    ~FleetTest() override
    {
        // Null when the test has closed the fleet itself. Otherwise the emulators are ended and
        // waited for here, while the folder they write to still exists.
        if (Fleet) {
            Fleet->CloseEmulators();
            Fleet->WaitForEmulators(10s);
        }
        for (const pid_t pid : Leftovers) {
            // SIGKILL, because a script started with FAKE_IGNORE_TERM would survive a SIGTERM.
            kill(pid, SIGKILL);
            WaitForExit(pid);
        }
    }

    std::string ArgsFile(int Port) const { return Folder / ("args-" + std::to_string(Port)); }
    std::string FactsFile(int Port) const { return Folder / ("facts-" + std::to_string(Port)); }
    size_t Count(const std::string& Line) const
    {
        return static_cast<size_t>(std::count(Lines.begin(), Lines.end(), Line));
    }
};

// The "--" ends the options, so a project that begins with a dash is still read as the project. An
// empty project stays an argument of its own; without it the unit and port would move up one
// place.
TEST(EmulatorArgumentsTest, PassEveryFieldAsOneArgumentAfterTheOptions)
{
    EXPECT_EQ(EmulatorArguments({ 3, "/my plants/\"a\" 'b' $x;|.RSIM" }, 12347, { "--headless" }),
        (std::vector<std::string> { "regsim", "--headless", "--", "/my plants/\"a\" 'b' $x;|.RSIM", "3", "12347" }));
    EXPECT_EQ(EmulatorArguments({ 4, "" }, 1, { "--minimized", "--view-request" }),
        (std::vector<std::string> { "regsim", "--minimized", "--view-request", "--", "", "4", "1" }));
}

TEST_F(FleetTest, RunStartsOneEmulatorPerRowInTableOrder)
{
    // Quotes, $, ; and | would be changed or acted on if the command line passed through a shell.
    // Arriving byte for byte shows that each field travels as one argument.
    const std::string tricky = "/my plant/say \"hi\" 'x' $HOME;|&*.RSIM";
    // Loaded out of order on purpose: sorted by unit the rows are 0, 1, 3, 7 and take ports 47000
    // to 47003.
    Table.Load({ { 7, "-dash.RSIM" }, { 1, "/p/plain.RSIM" }, { 0, tricky }, { 3, "" } });
    // The emulators must not inherit what the dispatcher blocks or leaves open.
    const int leaked = open("/dev/null", O_RDONLY);
    setenv("FAKE_FD", std::to_string(leaked).c_str(), 1);
    sigset_t term, old;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    // A signal mask passes through fork and exec. If the child kept this one, the SIGTERM sent by
    // Stop would stay pending and the emulator would run on. The mask must be in force during Run
    // and is restored right after.
    pthread_sigmask(SIG_BLOCK, &term, &old);
    ASSERT_TRUE(Fleet->Run());
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    close(leaked);
    EXPECT_TRUE(Dispatch->Active());

    const std::vector<std::pair<std::string, std::string>> expected { { "0", tricky }, { "1", "/p/plain.RSIM" },
        { "3", "" }, { "7", "-dash.RSIM" } };
    for (size_t i = 0; i < expected.size(); ++i) {
        const int port = 47000 + static_cast<int>(i);
        EXPECT_NE(Fleet->EmulatorPIDs[i], 0);
        ASSERT_TRUE(WaitForFile(ArgsFile(port))) << port;
        EXPECT_EQ(SplitNul(FileBytes(ArgsFile(port))),
            (std::vector<std::string> {
                "--headless", "--", expected[i].second, expected[i].first, std::to_string(port) }));
        // Standard input is /dev/null, the leaked descriptor is gone and the process leads its own
        // group.
        EXPECT_EQ(FileBytes(FactsFile(port)), "/dev/null\nclosed\nleader\n");
        // Both outputs of one emulator go to the same file, one file per port.
        const std::string output = FileBytes(EmulatorOutputFile(Folder / "out", static_cast<uint16_t>(port)));
        EXPECT_NE(output.find("out " + std::to_string(port)), std::string::npos) << output;
        EXPECT_NE(output.find("err " + std::to_string(port)), std::string::npos) << output;
    }
    EXPECT_EQ(Fleet->EmulatorPIDs[4], 0);

    const auto pids = Fleet->EmulatorPIDs;
    Fleet->Stop();
    EXPECT_FALSE(Dispatch->Active());
    for (size_t i = 0; i < expected.size(); ++i) {
        // The test reaps the process itself. Had Stop already done so, this would give -1, which
        // does not count as ended by a signal.
        const int status = WaitForExit(pids[i]);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "row " << i << " status " << status;
    }
    EXPECT_EQ(Fleet->EmulatorPIDs, pids); // Stop leaves the slots as they are
}

// The row without a unit sorts first and holds position 0 with port 47000, so unit 2 sits in slot
// 1 on port 47001. Slots follow table positions, not the emulators started.
TEST_F(FleetTest, RowWithoutAUnitStartsNoEmulatorButKeepsItsPortSlot)
{
    Table.Load({ { std::nullopt, "a.RSIM" }, { 2, "b.RSIM" } });
    ASSERT_TRUE(Fleet->Run());
    EXPECT_EQ(Fleet->EmulatorPIDs[0], 0);
    ASSERT_NE(Fleet->EmulatorPIDs[1], 0);
    ASSERT_TRUE(WaitForFile(ArgsFile(47001)));
    EXPECT_EQ(SplitNul(FileBytes(ArgsFile(47001))),
        (std::vector<std::string> { "--headless", "--", "b.RSIM", "2", "47001" }));
    EXPECT_FALSE(std::filesystem::exists(ArgsFile(47000)));
    EXPECT_EQ(Lines,
        (std::vector<std::string> {
            "Row 1 has no unit, no emulator started", "Emulator for unit 2 started on port 47001" }));
}

TEST_F(FleetTest, RowWhoseProjectCannotBeOpenedIsLoggedWithItsPathAndGetsNoEmulator)
{
    // Puts back the check that the fixture switches off.
    Fleet->ProjectCheck = UnreadableProjectFile;
    const std::string whole = Folder / "whole.RSIM";
    for (const char* ext : { ".RSIM", ".RSIM-R", ".RSIM-B" })
        PutFile(Folder / ("whole" + std::string(ext)), "");
    PutFile(Folder / "nobits.RSIM", "");
    PutFile(Folder / "nobits.RSIM-R", "");
    const std::string nobits = Folder / "nobits.RSIM";
    // Discrete inputs of their own, without their file.
    for (const char* ext : { ".RSIM-R", ".RSIM-B" })
        PutFile(Folder / ("noinputs" + std::string(ext)), "");
    // This setting makes a fourth file necessary, the .RSIM-D one. The project whole.RSIM is empty
    // and starts without it.
    PutFile(Folder / "noinputs.RSIM", "[Project]\r\nDiscreteInputs=own\r\n");
    const std::string noinputs = Folder / "noinputs.RSIM";
    // Relative to the dispatcher's folder, as the emulator would read it.
    Table.Load({ { 1, "nowhere/plant.RSIM" }, { 2, whole }, { 3, nobits }, { 4, "" }, { 5, noinputs } });
    ASSERT_TRUE(Fleet->Run());
    EXPECT_EQ(Fleet->EmulatorPIDs[0], 0);
    EXPECT_NE(Fleet->EmulatorPIDs[1], 0);
    EXPECT_EQ(Fleet->EmulatorPIDs[2], 0);
    EXPECT_EQ(Fleet->EmulatorPIDs[3], 0);
    EXPECT_EQ(Fleet->EmulatorPIDs[4], 0);
    // The quotes hold the project as the table gives it, the brackets the file that could not be
    // opened. Refused rows still use up their position: unit 2 is second and gets 47001.
    EXPECT_EQ(Lines,
        (std::vector<std::string> {
            "Unit 1: project \"nowhere/plant.RSIM\" cannot be opened (nowhere/plant.RSIM), no emulator started",
            "Emulator for unit 2 started on port 47001",
            "Unit 3: project \"" + nobits + "\" cannot be opened (" + (Folder / "nobits.RSIM-B")
                + "), no emulator started",
            "Unit 4: project \"\" cannot be opened (), no emulator started",
            "Unit 5: project \"" + noinputs + "\" cannot be opened (" + (Folder / "noinputs.RSIM-D")
                + "), no emulator started" }));
}

TEST_F(FleetTest, StartWhenListeningGoesOnOnceTheEmulatorListensOrHasEnded)
{
    Settings.StartWhenListening = true;
    Settings.RedirectIPPort = DispatchTest::PortPickedBySystem();
    Fleet->StartPause = 20s; // the bound; reached by none of these
    // The middle row ends at once with status 1, so the wait for it has to stop on its end and not
    // on a connection.
    Table.Load({ { 1, "listen" }, { 2, "exit:1" }, { 3, "listen" } });
    const auto started = TClock::now();
    ASSERT_TRUE(Fleet->Run());
    // Staying under a single pause of 20 s for three starts shows that no wait ran to its bound.
    EXPECT_LT(TClock::now() - started, Fleet->StartPause);
    // Each start waited for its emulator: both listen by the end of Run.
    for (const int row : { 0, 2 })
        EXPECT_NO_THROW(TLoopbackClient(static_cast<uint16_t>(Settings.RedirectIPPort + row))) << row;
    const auto port = static_cast<uint16_t>(Settings.RedirectIPPort);
    ASSERT_TRUE(WaitForFile(ArgsFile(port)));
    // With StartWhenListening the emulator gets --serve-at-once as a further option, still ahead
    // of the "--".
    EXPECT_EQ(SplitNul(FileBytes(ArgsFile(port))),
        (std::vector<std::string> { "--headless", "--serve-at-once", "--", "listen", "1", std::to_string(port) }));
}

TEST_F(FleetTest, StartWhenListeningWaitsThePauseAtMostForAnEmulatorThatNeverListens)
{
    Settings.StartWhenListening = true;
    Settings.RedirectIPPort = DispatchTest::PortPickedBySystem();
    Fleet->StartPause = 300ms;
    // The script has no case for "quiet": it sleeps without opening its port. Two such rows cost
    // two full pauses, at least 600 ms, so the last start is waited for as well.
    Table.Load({ { 1, "quiet" }, { 2, "quiet" } });
    const auto started = TClock::now();
    ASSERT_TRUE(Fleet->Run());
    EXPECT_GE(TClock::now() - started, 2 * Fleet->StartPause);
}

// A start that fails leaves its slot at 0, yet the dispatcher becomes active and has a client for
// both rows, since clients come from the table and not from the processes.
TEST_F(FleetTest, FailedStartIsLoggedAndTheOtherRowsGoOn)
{
    Fleet->EmulatorProgram = Folder / "missing";
    Table.Load({ { 5, "a" }, { 6, "b" } });
    ASSERT_TRUE(Fleet->Run());
    EXPECT_EQ(
        Lines, (std::vector<std::string> { "Error running emulator for unit 5", "Error running emulator for unit 6" }));
    EXPECT_EQ(Fleet->EmulatorPIDs[0], 0);
    EXPECT_EQ(Fleet->EmulatorPIDs[1], 0);
    EXPECT_TRUE(Dispatch->Active());
    ASSERT_NE(Dispatch->EmulatorClients(), nullptr);
    EXPECT_EQ(Dispatch->EmulatorClients()->size(), 2u);
}

TEST_F(FleetTest, AtMost255EmulatorsButAClientForEveryRow)
{
    // The missing program turns each attempted start into one log line, so attempts can be counted
    // without starting hundreds of processes.
    Fleet->EmulatorProgram = Folder / "missing";
    Settings.RedirectIPPort = 20000;
    std::vector<TUnitRow> rows;
    for (int unit = 1; unit <= 300; ++unit)
        rows.push_back({ unit, "p" });
    Table.Load(rows);
    ASSERT_TRUE(Fleet->Run());
    EXPECT_EQ(Lines.size(), TFleet::MaxEmulators);
    EXPECT_EQ(Lines.back(), "Error running emulator for unit 255");
    EXPECT_EQ(Dispatch->EmulatorClients()->size(), 300u);
    // Unit 44 is at position 43, so its port is 20000 + 43. Units 256 to 300 have clients too, but
    // no start is attempted and nothing is logged for them.
    EXPECT_EQ(Dispatch->FindEmulatorClient(44)->Port, 20043);
}

TEST_F(FleetTest, RowsWithoutAPortAreLoggedOnceAndGetNoEmulator)
{
    Fleet->EmulatorProgram = Folder / "missing";
    Settings.TcpIpPort = DispatchTest::PortPickedBySystem();
    // One below the dispatcher's port, so the second row lands exactly on it: with front port P
    // the rows get P - 1, P and P + 1. Unit 2 then has neither an emulator nor a client.
    Settings.RedirectIPPort = Settings.TcpIpPort - 1;
    Table.Load({ { 1, "" }, { 2, "" }, { 3, "" } });
    ASSERT_TRUE(Fleet->Run());
    EXPECT_EQ(Lines,
        (std::vector<std::string> { "Error running emulator for unit 1",
            "Unit 2: port " + std::to_string(Settings.TcpIpPort) + " is the dispatcher's own port, no emulator started",
            "Error running emulator for unit 3" }));
    EXPECT_EQ(Dispatch->FindEmulatorClient(2), nullptr);
    Fleet->Stop();

    Lines.clear();
    Settings.TcpIpPort = 0;
    // The rows would get 65534, 65535 and 65536. The last is no port, and the 1 that ends the log
    // line is the number of such rows, not a unit.
    Settings.RedirectIPPort = 65534;
    ASSERT_TRUE(Fleet->Run());
    EXPECT_EQ(Lines,
        (std::vector<std::string> { "Rows without a port from 1 to 65535, so without an emulator: 1",
            "Error running emulator for unit 1", "Error running emulator for unit 2" }));
}

TEST_F(FleetTest, GatewayThatCannotOpenItsPortClearsTheLogWithItsError)
{
    Fleet->EmulatorProgram = Folder / "missing";
    Settings.TcpIpPort = DispatchTest::PortPickedBySystem();
    Settings.GatewayEnabled = true;
    Gateway.ComPort().Settings().Port = Folder / "no-such-tty";
    Table.Load({ { 1, "" } });
    ASSERT_TRUE(Fleet->Run());
    // The failed start of unit 1 is no longer in the event log: the gateway's error stands alone.
    // The dispatcher is active all the same.
    EXPECT_EQ(std::vector<std::string>(EventLog.Lines().begin(), EventLog.Lines().end()),
        std::vector<std::string> { "COM port: Error opening com port" });
    EXPECT_TRUE(Dispatch->Active());
    Fleet->Stop();
    EXPECT_EQ(Lines.back(), "COM port stopped");
}

TEST_F(FleetTest, CancelDuringTheStartsStartsNothingMore)
{
    Table.Load({ { 1, "" }, { 2, "" }, { 3, "" } });
    // Runs when Run first processes the main thread's queue, in the pause after the first start.
    // That is why slot 0 is filled and slot 1 still empty when Run gives up and returns false.
    MainThread.Queue([this] { Fleet->CancelRun(); });
    EXPECT_FALSE(Fleet->Run());
    EXPECT_NE(Fleet->EmulatorPIDs[0], 0);
    EXPECT_EQ(Fleet->EmulatorPIDs[1], 0);
    EXPECT_FALSE(Dispatch->Active());
}

TEST_F(FleetTest, ClosingTheDispatcherLeavesTheEmulatorsRunning)
{
    Table.Load({ { 1, "" } });
    ASSERT_TRUE(Fleet->Run());
    const pid_t pid = Fleet->EmulatorPIDs[0];
    ASSERT_TRUE(WaitForFile(ArgsFile(47000)));
    // The fleet goes first because it was built on the dispatcher.
    Fleet.reset();
    Dispatch.reset();
    Leftovers.push_back(pid);
    // 0 means a child that is still running; an ended one would give its pid.
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0);
}

TEST_F(FleetTest, EmulatorsOfAnEarlierRunAreStillWaitedFor)
{
    Table.Load({ { 1, "" } });
    // The script inherits this and ignores SIGTERM; an ignored signal stays ignored across exec,
    // so the sleep it turns into ignores it too. Unset after the first Run so that the second
    // emulator ends normally.
    setenv("FAKE_IGNORE_TERM", "1", 1);
    ASSERT_TRUE(Fleet->Run());
    unsetenv("FAKE_IGNORE_TERM");
    const pid_t stubborn = Fleet->EmulatorPIDs[0];
    Leftovers.push_back(stubborn);
    // The trap is the script's first command, so once this file exists Stop's SIGTERM can no
    // longer end the process.
    ASSERT_TRUE(WaitForFile(ArgsFile(47000)));
    Fleet->Stop();
    // The second run uses the same port and file name; a file left over would end the next wait
    // before the new script had started.
    std::filesystem::remove(ArgsFile(47000));

    ASSERT_TRUE(Fleet->Run());
    ASSERT_TRUE(WaitForFile(ArgsFile(47000)));
    EXPECT_NE(Fleet->EmulatorPIDs[0], stubborn);
    Fleet->CloseEmulators();
    EXPECT_FALSE(Fleet->WaitForEmulators(200ms)); // the first run's emulator ignored its SIGTERM
    kill(stubborn, SIGKILL);
    EXPECT_TRUE(Fleet->WaitForEmulators(10s));
}

TEST_F(FleetTest, WaitForEmulatorsReapsThemOnceEnded)
{
    Table.Load({ { 1, "" }, { 2, "" } });
    ASSERT_TRUE(Fleet->Run());
    const auto pids = Fleet->EmulatorPIDs;
    // Both are still running, so the time runs out.
    EXPECT_FALSE(Fleet->WaitForEmulators(1ms));
    Fleet->CloseEmulators();
    EXPECT_TRUE(Fleet->WaitForEmulators(10s));
    for (const pid_t pid : { pids[0], pids[1] }) {
        // Cleared so that the ECHILD checked below can only come from this waitpid.
        errno = 0;
        EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1); // reaped: no longer a child
        EXPECT_EQ(errno, ECHILD);
    }
}

TEST_F(FleetTest, EmulatorsThatEndAreLoggedWithTheirUnitAndStatus)
{
    Fleet->WatchInterval = 5ms;
    Table.Load({ { 4, "exit:3" }, { 5, "" } });
    // The first pause lasts until its emulator has ended, as one that cannot listen does.
    MainThread.Queue([this] { EXPECT_TRUE(WaitUntilEnded(Fleet->EmulatorPIDs[0])); });
    ASSERT_TRUE(Fleet->Run());
    EXPECT_EQ(Lines,
        (std::vector<std::string> { "Emulator for unit 4 started on port 47000",
            "Emulator for unit 4 has ended with exit status 3", "Emulator for unit 5 started on port 47001" }));
    EXPECT_EQ(Fleet->EmulatorPIDs[0], 0); // reaped, so its number is never signalled

    // From the end of Run on, the fleet keeps looking.
    const pid_t running = Fleet->EmulatorPIDs[1];
    ASSERT_NE(running, 0);
    kill(running, SIGKILL);
    // The fleet's look runs on the main thread, so the test has to keep processing its queue until
    // the fourth line arrives.
    EXPECT_TRUE(DispatchTest::PumpUntil(
        MainThread, [this] { return Lines.size() == 4; }, 10s));
    EXPECT_EQ(Lines.back(), "Emulator for unit 5 was ended by signal 9");
    EXPECT_EQ(Fleet->EmulatorPIDs[1], 0);

    // Until Stop.
    Table.Load({ { 6, "" } });
    ASSERT_TRUE(Fleet->Run());
    Fleet->Stop();
    ASSERT_TRUE(WaitUntilEnded(Fleet->EmulatorPIDs[0]));
    // Taken once the emulator has ended, so a look still active would find it. The 50 ms that
    // follow are ten watch intervals and must add no line.
    const size_t before = Lines.size();
    MainThread.WaitAndProcess(50ms);
    EXPECT_EQ(Lines.size(), before);
}

} // namespace
