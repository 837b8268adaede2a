#pragma once
// Run and Stop: the emulators of the unit table, the dispatch server and the gateway.
//
// Run starts one emulator per row, at most MaxEmulators, one StartPause apart (running the
// main thread's work meanwhile; with StartWhenListening each as soon as the one before
// listens on its port, StartPause at the most, and each told to serve at once), each with
// the row's project, unit and port; then the dispatch server, then the gateway when enabled. After each pause, and
// every WatchInterval from the end of Run to Stop, it logs each emulator that has ended:
// one that cannot listen on its port (a stale emulator of an earlier run may hold it) ends
// soon after its start. Stop stops the gateway and the server, then asks every emulator
// still running to close (SIGTERM) and returns without waiting. The fleet keeps only
// process identifiers. An identifier is signalled only while it names an un-reaped child
// of ours that has not ended, so a number the system has handed to another process is
// never hit.
#include "common/files/EmulatorProjectFiles.h"
#include "common/runtime/EventLog.h"
#include "common/runtime/MainThread.h"
#include "dispatcher/core/DispatchServer.h"
#include "dispatcher/core/DispatcherSettings.h"
#include "dispatcher/core/UnitTable.h"
#include "modbus/gateway/Gateway.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class TFleet {
public:
    /// Emulators started at most; rows beyond get an emulator client but no emulator.
    static constexpr size_t MaxEmulators = 255;

    /// Runs the rows of Table with the ports of Settings, in front of Dispatch and Gateway.
    TFleet(TMainThread& MainThread, TEventLog& EventLog, const TDispatcherSettings& Settings, TUnitTable& Table,
        TDispatchFrm& Dispatch, TGatewayFrm& Gateway);

    /// Starts the emulators, the dispatch server and the gateway. Returns false, with the
    /// server not started, when CancelRun came during the starts. Throws what starting the
    /// server or connecting the gateway throws; the emulators started keep running.
    bool Run();
    /// Stops the gateway and the server, then CloseEmulators; does not wait for them.
    void Stop();
    /// Asks Run, from work it runs between two starts, to start no further emulator.
    void CancelRun() { Cancelled = true; }

    /// Sends SIGTERM to every emulator of the last Run that is still running.
    void CloseEmulators();
    /// Waits up to Limit for the emulators of every Run to end, reaping them (running the
    /// main thread's work meanwhile); true when all have ended.
    bool WaitForEmulators(std::chrono::milliseconds Limit);

    /// Waits up to Limit, running the main thread's work, until every emulator of the last
    /// Run listens on its port or has ended; true when all listen.
    bool WaitUntilListening(std::chrono::milliseconds Limit);
    /// The emulators of the last Run not known to have ended (seen at the last look).
    size_t RunningCount() const;
    /// The process of the emulator of each row position; 0 when none was started or it
    /// ended during its start pause.
    std::array<pid_t, MaxEmulators> EmulatorPIDs {};
    /// The emulator program: regsim beside the running executable.
    std::string EmulatorProgram;
    /// The options each emulator is started with, before its project, unit and port
    /// (with StartWhenListening, and --serve-at-once).
    std::vector<std::string> EmulatorOptions { "--headless" };
    /// Where each emulator's output goes (a file per emulator port).
    std::filesystem::path OutputDir;
    /// Which file of a row's project its emulator could not open, if any (a file that
    /// cannot be read); such a row gets no emulator. Relative paths are the current folder's.
    std::function<std::optional<std::string>(const std::string& Project)> ProjectCheck = UnreadableProjectFile;
    /// The pause after each start (1000 ms); with StartWhenListening, the longest one.
    std::chrono::milliseconds StartPause { 1000 };
    /// How often a running fleet looks for emulators that have ended.
    std::chrono::milliseconds WatchInterval { 1000 };

private:
    /// Waits StartPause after starting the emulator Pid for Port, or with StartWhenListening
    /// only until it listens there or has ended.
    void PauseAfterStart(pid_t Pid, uint16_t Port);
    /// Reaps and logs, with its unit and exit status, every emulator of the run that has ended.
    void LogEnded();
    /// Runs LogEnded every WatchInterval until Stop.
    void Watch();
    /// Logs once how many rows have no port their emulator could listen on.
    void LogRowsWithoutPort();
    /// Reaps the emulators of earlier runs that have ended; keeps the others in Former.
    void ReapEnded();

    TMainThread& MainThread;
    TEventLog& EventLog;
    const TDispatcherSettings& Settings;
    TUnitTable& Table;
    TDispatchFrm& Dispatch;
    TGatewayFrm& Gateway;
    bool Cancelled = false;
    /// Emulators of earlier runs that had not ended yet when Run began again.
    std::vector<pid_t> Former;
    /// The unit of each slot's emulator, for its log line.
    std::array<std::optional<int32_t>, MaxEmulators> EmulatorUnits {};
    /// Held while the watch runs; timers armed for an earlier watch find it gone.
    std::shared_ptr<char> WatchToken;
};
