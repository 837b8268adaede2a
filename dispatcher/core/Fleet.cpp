#include "dispatcher/core/Fleet.h"

#include "common/net/CaptureRunLog.h"

#include "common/base/Paths.h"
#include "common/base/Translation.h"
#include "common/files/EmulatorProjectFiles.h"
#include "common/net/TcpClient.h"
#include "dispatcher/core/EmulatorProcess.h"
#include "modbus/gateway/GatewayRunLog.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/wait.h>

namespace {

// How often WaitForEmulators looks at its children.
constexpr std::chrono::milliseconds ReapInterval { 20 };
// How often a start that waits for its emulator to listen looks at its port.
constexpr std::chrono::milliseconds ListenProbeInterval { 10 };

// True when something on 127.0.0.1 accepts connections on Port.
bool Listening(uint16_t Port)
{
    TTcpClient probe("127.0.0.1", Port, ListenProbeInterval, ListenProbeInterval);
    try {
        probe.Connect();
        return true;
    } catch (const ESocketError&) {
        return false;
    }
}

// True when the child Pid has ended, leaving it to be reaped (and logged) later.
bool EndedUnreaped(pid_t Pid)
{
    siginfo_t info {};
    return waitid(P_PID, static_cast<id_t>(Pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
}

// True when Pid has ended: reaped now, or no longer a child of ours (reaped before).
bool Ended(pid_t Pid)
{
    const pid_t result = waitpid(Pid, nullptr, WNOHANG);
    return result == Pid || (result < 0 && errno == ECHILD);
}

} // namespace

TFleet::TFleet(TMainThread& MainThread, TEventLog& EventLog, const TDispatcherSettings& Settings, TUnitTable& Table,
    TDispatchFrm& Dispatch, TGatewayFrm& Gateway)
    : EmulatorProgram((ExecutableDir() / "regsim").string())
    , OutputDir(EmulatorOutputDir())
    , MainThread(MainThread)
    , EventLog(EventLog)
    , Settings(Settings)
    , Table(Table)
    , Dispatch(Dispatch)
    , Gateway(Gateway)
{
}

bool TFleet::Run()
{
    Table.FinishEdit();
    ReapEnded();
    // Every slot is cleared up front, since the checks between the starts look at them all.
    EmulatorPIDs.fill(0);
    Cancelled = false;
    LogRowsWithoutPort();
    // A copy: the work run during the pauses must not pull the rows from under the loop.
    const std::vector<TUnitRow> rows = Table.Rows();
    std::vector<std::string> options = EmulatorOptions;
    // Otherwise an emulator started with all three arguments listens only after 2 s.
    if (Settings.StartWhenListening)
        options.push_back("--serve-at-once");
    for (size_t slot = 0; slot < std::min(rows.size(), MaxEmulators) && !Cancelled; ++slot) {
        const TUnitRow& row = rows[slot];
        EmulatorUnits[slot] = row.Unit;
        const TRowPortCheck check = CheckRowPort(Settings, slot);
        if (check == TRowPortCheck::DispatcherPort)
            EventLog.Log(Format(Tr("Unit %s: port %d is the dispatcher's own port, no emulator started"),
                UnitText(row.Unit).c_str(), Settings.TcpIpPort));
        if (check != TRowPortCheck::Usable)
            continue;
        const auto port = static_cast<uint16_t>(RowPort(Settings, slot));
        // No request can reach a row without a unit, and an emulator given an empty
        // instance would answer under a unit of its own choosing.
        if (!row.Unit) {
            EventLog.Log(Format(Tr("Row %zu has no unit, no emulator started"), slot + 1));
            continue;
        }
        // An emulator that cannot open its project serves nothing and says so only in its
        // own output; the dispatcher's log names the row and the file instead.
        if (const auto unreadable = ProjectCheck ? ProjectCheck(row.ConfigFile) : std::nullopt) {
            EventLog.Log(Format(Tr("Unit %s: project \"%s\" cannot be opened (%s), no emulator started"),
                UnitText(row.Unit).c_str(), row.ConfigFile.c_str(), unreadable->c_str()));
            continue;
        }
        try {
            EmulatorPIDs[slot] = SpawnProcess(
                EmulatorProgram, EmulatorArguments(row, port, options), EmulatorOutputFile(OutputDir, port));
            EventLog.Log(
                Format(Tr("Emulator for unit %s started on port %u"), UnitText(row.Unit).c_str(), unsigned { port }));
        } catch (const EProcessError&) {
            EventLog.Log(Format(Tr("Error running emulator for unit %s"), UnitText(row.Unit).c_str()));
        }
        PauseAfterStart(EmulatorPIDs[slot], port);
        LogEnded();
    }
    if (Cancelled)
        return false;
    // Before the front listens, so that its first connection is recorded whole.
    const std::string captureLine = StartCapture(Dispatch.FrontCapture(), Settings.Capture);
    try {
        Dispatch.StartDispatcher();
    } catch (...) {
        Dispatch.FrontCapture().Stop();
        throw;
    }
    if (!Dispatch.Active())
        Dispatch.FrontCapture().Stop();
    else if (!captureLine.empty())
        EventLog.Log(captureLine);
    if (Dispatch.SecuredPort() != 0)
        EventLog.Log(Format(Tr("Modbus/TCP Security on port %d"), int { Dispatch.SecuredPort() }));
    if (Settings.GatewayEnabled)
        StartGatewayLogged(Gateway, Settings.TcpIpPort, EventLog);
    Watch();
    return true;
}

void TFleet::PauseAfterStart(pid_t Pid, uint16_t Port)
{
    if (!Settings.StartWhenListening || Pid == 0) {
        MainThread.WaitAndProcess(StartPause);
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + StartPause;
    while (!Listening(Port) && !EndedUnreaped(Pid)) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        MainThread.WaitAndProcess(std::min(left, ListenProbeInterval));
    }
}

bool TFleet::WaitUntilListening(std::chrono::milliseconds Limit)
{
    const auto deadline = std::chrono::steady_clock::now() + Limit;
    for (size_t slot = 0; slot < MaxEmulators; ++slot) {
        const pid_t pid = EmulatorPIDs[slot];
        if (pid == 0)
            continue;
        const auto port = static_cast<uint16_t>(RowPort(Settings, slot));
        while (!Listening(port)) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (EndedUnreaped(pid) || left.count() <= 0)
                return false;
            MainThread.WaitAndProcess(std::min(left, ListenProbeInterval));
        }
    }
    return true;
}

void TFleet::Stop()
{
    WatchToken.reset();
    if (Settings.GatewayEnabled)
        StopGatewayLogged(Gateway, EventLog, MainThread);
    Dispatch.StopDispatcher();
    StopCaptureLogged(Dispatch.FrontCapture(), EventLog);
    CloseEmulators();
}

size_t TFleet::RunningCount() const
{
    return static_cast<size_t>(
        std::count_if(EmulatorPIDs.begin(), EmulatorPIDs.end(), [](pid_t Pid) { return Pid != 0; }));
}

void TFleet::CloseEmulators()
{
    for (const pid_t pid : EmulatorPIDs)
        if (pid != 0 && waitpid(pid, nullptr, WNOHANG) == 0)
            kill(pid, SIGTERM);
}

bool TFleet::WaitForEmulators(std::chrono::milliseconds Limit)
{
    const auto deadline = std::chrono::steady_clock::now() + Limit;
    for (;;) {
        std::erase_if(Former, Ended);
        const bool allEnded
            = std::all_of(EmulatorPIDs.begin(), EmulatorPIDs.end(), [](pid_t Pid) { return Pid == 0 || Ended(Pid); });
        if (allEnded && Former.empty())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        MainThread.WaitAndProcess(ReapInterval);
    }
}

void TFleet::LogEnded()
{
    for (size_t slot = 0; slot < MaxEmulators; ++slot) {
        int status = 0;
        const pid_t pid = EmulatorPIDs[slot];
        if (pid == 0 || waitpid(pid, &status, WNOHANG) != pid)
            continue;
        // Reaped: from now on the number may name another process.
        EmulatorPIDs[slot] = 0;
        const std::string unit = UnitText(EmulatorUnits[slot]);
        if (WIFSIGNALED(status))
            EventLog.Log(Format(Tr("Emulator for unit %s was ended by signal %d"), unit.c_str(), WTERMSIG(status)));
        else
            EventLog.Log(
                Format(Tr("Emulator for unit %s has ended with exit status %d"), unit.c_str(), WEXITSTATUS(status)));
    }
}

void TFleet::Watch()
{
    WatchToken = std::make_shared<char>();
    MainThread.After(WatchInterval, [this, token = std::weak_ptr<char>(WatchToken)] {
        // A Stop, a new Run or the end of the fleet since this was armed ends the watch.
        if (token.lock()) {
            LogEnded();
            Watch();
        }
    });
}

void TFleet::LogRowsWithoutPort()
{
    size_t count = 0;
    for (size_t i = 0; i < Table.Rows().size(); ++i)
        if (CheckRowPort(Settings, i) == TRowPortCheck::OutOfRange)
            ++count;
    if (count > 0)
        EventLog.Log(Format(Tr("Rows without a port from 1 to 65535, so without an emulator: %zu"), count));
}

void TFleet::ReapEnded()
{
    for (const pid_t pid : EmulatorPIDs)
        if (pid != 0 && !Ended(pid))
            Former.push_back(pid);
    std::erase_if(Former, Ended);
}
