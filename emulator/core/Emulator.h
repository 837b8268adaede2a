#pragma once
// The emulator without its windows: the slave memory and everything that works on it
// (the Modbus TCP server and its request handlers, the Run/Stop command, the project, the
// script host, the serial gateway, the event log and the activity indicators). The
// headless front end and the window front end both drive this one object; the window keeps
// the operation names as thin forwarders.
//
// Threads: every command runs on the main thread. The request handlers run on the server's
// connection threads and the script on a thread of its own; they reach the memory directly
// (it is thread safe) and hand their log lines to the main thread, waiting for it; so
// whenever the main thread waits for those threads (stopping the server or the script) it
// keeps running the work queued to it. The handlers take an owner lock that the destructor
// closes, since a stop gives up on connection threads after a bounded wait.
#include "common/files/RecentList.h"
#include "common/net/TrafficCapture.h"
#include "common/runtime/ActivityIndicator.h"
#include "common/runtime/EventLog.h"
#include "common/runtime/MainThread.h"
#include "common/runtime/OwnerLock.h"
#include "common/runtime/TrafficFigures.h"
#include "emulator/core/generators/GeneratorRunner.h"
#include "emulator/core/memory/InputTables.h"
#include "emulator/core/memory/SlaveMemory.h"
#include "emulator/core/project/EmulatorProject.h"
#include "emulator/core/project/EmulatorSettings.h"
#include "emulator/core/script/ScriptHost.h"
#include "modbus/gateway/Gateway.h"
#include "modbus/gateway/RtuTcpGateway.h"
#include "modbus/server/RequestCounters.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TModBusServer;
class TUdpServer;
class TTlsListener;
class TWriteLog;

class TEmulator {
public:
    /// A full command line (as the dispatcher gives it) starts serving this long after the
    /// start, not at once: the dispatcher counts on that wait; --serve-at-once drops it.
    static constexpr std::chrono::milliseconds CmdLineTimerInterval { 2000 };
    /// How long Stop waits for the script to see Terminated and return.
    static constexpr std::chrono::milliseconds ScriptStopWait { 500 };
    /// How long closing waits for the script: its grace, then the forced end.
    static constexpr std::chrono::milliseconds ScriptCloseWait = TScriptHost::AbortGrace + std::chrono::seconds(2);

    /// The program's state at start: no project, stopped, the log holding its start text.
    TEmulator(TMainThread& MainThread, TRecentList& RecentList);
    ~TEmulator();
    TEmulator(const TEmulator&) = delete;
    TEmulator& operator=(const TEmulator&) = delete;

    /// Creates, configures and activates the server on TcpIpPort; throws when the port
    /// cannot be opened.
    void StartServer();
    /// Unbinds the memory handlers and runs the work queued to the main thread for about a second.
    void DetachServer();
    /// Destroys the server: its port and every connection close.
    void FreeServer();
    /// Run: the server, the gateways and the script start. Nothing while Run or Stop is in
    /// progress; throws what a failed gateway connect throws, after the command has finished.
    void Run();
    /// Stop: the gateways, the script and the server stop. Nothing while Run or Stop is in progress.
    void Stop();
    /// The exit sequence: "Exiting...", stops a running emulator; runs once.
    void Exit();

    /// Applies PROJECT [INSTANCE [PORT]]; true when all three were accepted and the
    /// command-line timer is to start. Throws what a failing Open throws.
    bool ApplyCommandLine(const std::vector<std::string>& Positional, bool KeepGateway);

    /// Main thread: replaces the test settings' faults, while running from the next request on.
    void SetFaults(const TResponseFaults& Faults);

    /// The capture toggle: turns the capture setting on or off, and while running starts
    /// or stops the capture at once (logged).
    void SetCaptureOn(bool On);
    /// Whether traffic is being recorded now.
    bool Capturing() const { return Capture->Capturing(); }

    /// Indicator triggers, from any thread, never waiting.
    void RxLedOn();
    void TxLedOn();

    bool Running() const { return IsRunning.load(std::memory_order_acquire); }
    /// Run was asked for: true from the start of Run, Running once a command has finished.
    bool RunRequested() const { return Requested; }
    bool Exiting() const { return IsExiting; }
    /// The tool bar as the project state and the run state leave it.
    TProjectCommands Commands() const { return Project.Commands(Running()); }
    /// The port the server listens on while running (TcpIpPort, or the picked one for 0).
    uint16_t ServerPort() const;
    /// The address the server listens on while running ("::" for every address).
    std::string ServerAddress() const;
    /// Why the last Run could not start the server (the port and the system's reason);
    /// empty when it could.
    const std::string& ServerFailure() const { return ServerFailureText; }
    /// Whether the serial gateway or RTU over TCP serves, with or without the server.
    bool GatewayServes() const;
    /// The server's masters and requests while running; none while stopped.
    TTrafficFigures Traffic() const;
    /// "Regsim", or "Regsim-n" for instance n: names the settings file.
    const std::string& SettingsName() const { return SettingsNameText; }
    /// The program's title without version ("Regsim" untranslated).
    const std::string& FormName() const { return FormNameText; }
    /// The caption with the version: "Regsim [v1.6]".
    std::string Caption() const;

    TMainThread& MainThread;
    TEventLog EventLog;
    /// The holding registers and the coils.
    TSlaveMemory Memory;
    /// Input registers and discrete inputs of their own, when the project has them.
    TSlaveMemory InputMemory;
    /// The four tables as masters, the script and the window reach them.
    TSlaveTables Tables { Memory, InputMemory };
    TEmulatorSettings Settings;
    /// The address the server listens on from the next Run (--bind); empty for every
    /// address. A choice of the command line, never of the project.
    std::string BindAddress;
    /// The control API's URL while it listens; empty without one. Told in the ready file.
    std::string ControlUrl;
    TGatewayFrm Gateway;
    /// RTU over TCP, the gateway's second way in.
    TRtuTcpGateway RtuTcpGateway;
    std::string ScriptText;
    TScriptHost ScriptHost;
    TEmulatorProject Project;
    TActivityIndicator RxLed;
    TActivityIndicator TxLed;
    /// What the masters asked, over every run.
    const std::shared_ptr<TRequestCounters> Counters = std::make_shared<TRequestCounters>();
    /// What the masters wrote, over every run.
    const std::unique_ptr<TWriteLog> Writes;
    /// Ticks the project's generators while running.
    TGeneratorRunner Generators { Tables };

    /// Called on the main thread after the run state or the tool bar changed.
    std::function<void()> OnStateChanged;
    /// Called from any thread when an indicator was lit (a window schedules a redraw).
    std::function<void()> OnIndicatorLit;

private:
    void RunOrStop(bool Start);
    void BindHandlers();
    /// Starts Modbus over UDP on the server's port, and logs it.
    void StartUdp();
    /// Opens the Modbus/TCP Security port for the running server; throws ETlsError or
    /// ESocketError.
    void StartSecuredListener();
    void BindFaultHandler();
    void FinishCommand();
    /// The test settings' part of Run beside the server and the gateway, once the server
    /// runs: logs CaptureLine (the capture started with the server), starts RTU over TCP.
    void StartSimulation(const std::string& CaptureLine);
    /// The gateways' bad-check event: a log line while "View request" is on.
    TBadCheckEvent BadCheckLogger();
    /// Logs how many faults the server made happen, when faults are set.
    void LogFaultCounts();
    /// Starts the generators' tick, leaving out those that cannot write; returns the log
    /// line that tells of them (empty when all run).
    std::string StartGenerators();

    TOwnerLock OwnerLock;
    const std::string FormNameText;
    std::string SettingsNameText;
    std::unique_ptr<TModBusServer> Server;
    /// Modbus over UDP beside the server while UdpEnabled; none otherwise.
    std::unique_ptr<TUdpServer> UdpServer;
    /// The Modbus/TCP Security port, while the server runs and the project asks for it;
    /// it goes before the server whose connections it hands over.
    std::unique_ptr<TTlsListener> SecuredListener;
    std::string ServerFailureText;
    /// Lives as long as the emulator; records while running and the capture is on.
    const std::shared_ptr<TTrafficCapture> Capture = std::make_shared<TTrafficCapture>();
    std::atomic<bool> IsRunning { false };
    bool Busy = false;
    bool Requested = false;
    bool IsExiting = false;
};
