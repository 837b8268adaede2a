#include "emulator/core/Emulator.h"
#include "common/base/Version.h"

#include "common/base/Conversions.h"
#include "common/base/Translation.h"
#include "common/net/CaptureRunLog.h"
#include "common/net/TlsListener.h"
#include "common/net/UdpServer.h"
#include "emulator/core/FaultLog.h"
#include "emulator/core/RefusedLog.h"
#include "emulator/core/RequestLog.h"
#include "emulator/core/WriteLog.h"
#include "emulator/core/generators/GeneratorTables.h"
#include "emulator/core/project/SettingsFile.h"
#include "emulator/core/script/DefaultScript.h"
#include "modbus/gateway/GatewayRunLog.h"
#include "modbus/server/DatagramRequest.h"
#include "modbus/server/ModBusServer.h"

#include <exception>
#include <filesystem>
#include <functional>

namespace {
using namespace std::chrono_literals;

constexpr auto ServerTerminateWait = 5000ms;
constexpr int DrainRounds = 10;
constexpr auto DrainRound = 100ms;

std::string LogInitialText()
{
    return Tr("Regsim: Modbus slave emulator. Open a project or start a new one.");
}
}

TEmulator::TEmulator(TMainThread& MainThread, TRecentList& RecentList)
    : MainThread(MainThread)
    , EventLog(LogInitialText())
    , ScriptHost(Tables, EventLog, MainThread, [this] { return Running(); })
    , Project(Tables, Settings, Gateway.ComPort().Settings(), EventLog, ScriptText, DefaultScript(), RecentList,
          Tr("Regsim"))
    , Writes(std::make_unique<TWriteLog>())
    , OwnerLock(MainThread)
    , FormNameText(Tr("Regsim"))
    , SettingsNameText(::SettingsName(std::nullopt))
{
    ScriptText = DefaultScript();
}

TEmulator::~TEmulator()
{
    // From here on a connection thread that the server's stop gave up on finds the lock
    // closed, and one waiting to log is let go.
    OwnerLock.Close();
    // The program may end while running (a failed start-up): the port and the serial line
    // close before the objects their threads use go away.
    RtuTcpGateway.Stop();
    Gateway.StopGateway();
    UdpServer.reset();
    SecuredListener.reset();
    Server.reset();
}

std::string TEmulator::Caption() const
{
    return FormNameText + Format(" [v%d.%d]", REGSIM_VERSION_MAJOR, REGSIM_VERSION_MINOR);
}

uint16_t TEmulator::ServerPort() const
{
    return Server ? Server->BoundPort() : 0;
}

std::string TEmulator::ServerAddress() const
{
    return Server ? Server->BoundAddress() : std::string();
}

TTrafficFigures TEmulator::Traffic() const
{
    if (!Server || !Running())
        return {};
    return { Server->ConnectionCount(), Server->RequestCount(), Server->LastMaster() };
}

void TEmulator::RxLedOn()
{
    if (RxLed.Trigger() && OnIndicatorLit)
        OnIndicatorLit();
}

void TEmulator::TxLedOn()
{
    if (TxLed.Trigger() && OnIndicatorLit)
        OnIndicatorLit();
}

void TEmulator::StartServer()
{
    Server = std::make_unique<TModBusServer>();
    Server->SetDefaultPort(static_cast<uint16_t>(Settings.TcpIpPort));
    Server->SetBindAddress(BindAddress);
    Server->SetTerminateWaitTime(ServerTerminateWait);
    BindHandlers();
    Server->SetOptions({
        // The limit is on RegNr + Count, so Max is one above the last number served.
        .MaxRegister = static_cast<uint32_t>(Memory.NumRegisters()) + 1,
        .MaxCoil = static_cast<uint32_t>(Memory.NumBits()) + 1,
        .MaxInputRegister = Tables.InputRegisters() == TInputRegisterMode::Own
            ? std::optional(static_cast<uint32_t>(InputMemory.NumRegisters()) + 1)
            : std::nullopt,
        .MaxInputBit = Tables.DiscreteInputs() == TDiscreteInputMode::Own
            ? std::optional(static_cast<uint32_t>(InputMemory.NumBits()) + 1)
            : std::nullopt,
        // Its low 8 bits, unchecked: an instance of 256 serves unit 0; dispatcher rows stop at 255.
        .UnitID = static_cast<uint8_t>(Settings.ModbusSlave),
        .Functions = Settings.Functions,
        .Identity = Settings.Identity,
        .Faults = Settings.Simulation.Faults,
        .Capture = Capture,
        .Roles = std::make_shared<const TRoleTable>(ParseRoleTable(Settings.Security.Roles)),
        .Counters = Counters,
        .Access = Settings.AccessMap,
    });
    Server->SetMaxConnections(Settings.Connections.MaxConnections);
    Server->SetWhenFull(Settings.Connections.WhenFull);
    Server->SetActive(true);
    if (Settings.Security.Enabled)
        StartSecuredListener();
}

void TEmulator::StartSecuredListener()
{
    const TTlsSettings& security = Settings.Security;
    SecuredListener = std::make_unique<TTlsListener>(
        static_cast<uint16_t>(security.Port), security.Files,
        [server = Server.get()](
            TFileDescriptor Plain, const TSecuredPeer& Peer) { server->Adopt(std::move(Plain), Peer); },
        [this](const std::string& line) { OwnerLock.Queue([this, line] { EventLog.Log(line); }); }, BindAddress);
    EventLog.Log(Format(Tr("Modbus/TCP Security on port %d"), int { SecuredListener->BoundPort() }));
}

void TEmulator::StartUdp()
{
    // On the port the TCP server took, so a master finds both under one number; a UDP
    // port that cannot be opened leaves TCP serving.
    UdpServer = std::make_unique<TUdpServer>([server = Server.get()](std::span<const uint8_t> Datagram,
                                                 TConnection& Sender) { ServeDatagram(*server, Datagram, Sender); });
    try {
        UdpServer->Start(Server->BoundPort(), BindAddress);
        EventLog.Log(Format(Tr("Modbus UDP running on port %u"), unsigned { UdpServer->BoundPort() }));
    } catch (const ESocketError& error) {
        UdpServer.reset();
        EventLog.Log(Format(Tr("Modbus UDP: %s"), error.what()));
    }
}

void TEmulator::BindHandlers()
{
    // Every handler reaches this object only while it holds the owner lock.
    auto guarded = [lock = OwnerLock](auto handler) {
        return [lock, handler](auto&&... args) {
            if (const auto hold = lock.Hold())
                handler(std::forward<decltype(args)>(args)...);
        };
    };
    // Each memory handler: indicator, memory step (a write also into the write log), then a
    // close while stopping or the log line while running.
    auto memoryHandler = [this, guarded](void (TEmulator::*ledOn)(), TSlaveMemory& memory, auto access,
                             const char* format, const char* event,
                             std::optional<TMemoryTable> written = std::nullopt) {
        return guarded([this, ledOn, &memory, access, format, event, written](
                           TConnection& sender, int32_t regNr, int32_t count, auto& data, auto& request) {
            (this->*ledOn)();
            try {
                std::invoke(access, memory, regNr, count, data.data());
                if (written)
                    Writes->Add(sender.PeerIP(), request[FunctionCodeOffset], *written, regNr - 1,
                        std::span(data.data(), static_cast<size_t>(count)));
                if (!Running()) {
                    sender.Close();
                    return;
                }
                if (EventLog.ViewRequest())
                    LogOnMainThread(OwnerLock, EventLog, RequestEntry(sender, format, event, regNr, count, request));
            } catch (const std::exception&) {
                // A bad stored text ends the handler where it stands, and the request is still
                // answered: the items not read stay 0, those not written keep their values, and
                // neither the close nor the line happens. Let through, the error would end the
                // connection instead.
            }
        });
    };
    Server->SetOnReadHoldingRegisters(memoryHandler(&TEmulator::RxLedOn, Memory, &TSlaveMemory::GetRegisterValues,
        N_("Read registers from %s / Start %d Count %d"), "read_registers"));
    Server->SetOnWriteRegisters(memoryHandler(&TEmulator::TxLedOn, Memory, &TSlaveMemory::SetRegisterValues,
        N_("Write registers from %s / Start %d Count %d"), "write_registers", TMemoryTable::HoldingRegisters));
    auto readCoils = memoryHandler(&TEmulator::RxLedOn, Memory, &TSlaveMemory::GetBitValues,
        N_("Read coils from %s / Start %d Count %d"), "read_coils");
    Server->SetOnReadCoils(readCoils);
    // Function 2 reads the same bits as function 1, unless the discrete inputs are a table
    // of their own. Masters never write either input table: the server has no write
    // function for them.
    if (Tables.DiscreteInputs() == TDiscreteInputMode::Own)
        Server->SetOnReadInputBits(memoryHandler(&TEmulator::RxLedOn, InputMemory, &TSlaveMemory::GetBitValues,
            N_("Read discrete inputs from %s / Start %d Count %d"), "read_discrete_inputs"));
    else
        Server->SetOnReadInputBits(readCoils);
    // Function 4 reads zeros when unbound, as a slave with holding registers only does.
    if (TSlaveMemory* inputs = Tables.Holder(TMemoryTable::InputRegisters))
        Server->SetOnReadInputRegisters(memoryHandler(&TEmulator::RxLedOn, *inputs, &TSlaveMemory::GetRegisterValues,
            N_("Read input registers from %s / Start %d Count %d"), "read_input_registers"));
    Server->SetOnWriteCoils(memoryHandler(&TEmulator::TxLedOn, Memory, &TSlaveMemory::SetBitValues,
        N_("Write coils from %s / Start %d Count %d"), "write_coils", TMemoryTable::Coils));
    Server->SetOnConnect(guarded([this](TConnection& sender) {
        RxLedOn();
        if (!Running())
            sender.Close();
    }));
    Server->SetOnDisconnect(guarded([this](TConnection&) { RxLedOn(); }));
    Server->SetOnError(guarded([this](TConnection& sender, uint8_t functionCode, uint8_t errorCode, auto&) {
        TLogEntry entry(Format(Tr("Error code %d"), errorCode), "error_code", TLogLevel::Warning);
        entry.Master = sender.PeerIP();
        entry.Function = functionCode;
        entry.Exception = errorCode;
        LogOnMainThread(OwnerLock, EventLog, std::move(entry));
    }));
    Server->SetOnInvalidFunction(guarded([this](TConnection& sender, uint8_t functionCode, auto&) {
        TLogEntry entry(Format(Tr("Invalid function code %d"), functionCode), "invalid_function", TLogLevel::Warning);
        entry.Master = sender.PeerIP();
        entry.Function = functionCode;
        LogOnMainThread(OwnerLock, EventLog, std::move(entry));
    }));
    BindFaultHandler();
    Server->SetOnForbidden(guarded([this](TConnection& sender, const std::string& role, auto& request) {
        // Queued without waiting, and whether or not "View request" is on.
        OwnerLock.Queue([this, entry = ForbiddenEntry(sender.PeerIP(), role, request)] { EventLog.Log(entry); });
    }));
    // The map the server serves with, copied: the settings may change while a line is made.
    Server->SetOnRefused(
        guarded([this, access = Settings.AccessMap](TConnection& sender, uint8_t exceptionCode, auto& request) {
            if (EventLog.ViewRequest())
                LogOnMainThread(OwnerLock, EventLog, RefusedEntry(exceptionCode, sender.PeerIP(), request, access));
        }));
    // Raised on the listener thread, which must not wait for the main thread.
    Server->SetOnRefuse(
        guarded([this](const std::string& line) { OwnerLock.Queue([this, line] { EventLog.Log(line); }); }));
}

void TEmulator::BindFaultHandler()
{
    Server->SetOnFault([lock = OwnerLock, this, faults = Settings.Simulation.Faults](
                           TConnection& sender, TModBusFault fault, auto& request) {
        if (const auto hold = lock.Hold(); hold && EventLog.ViewRequest())
            LogOnMainThread(OwnerLock, EventLog, FaultEntry(fault, sender.PeerIP(), request, faults));
    });
}

void TEmulator::SetFaults(const TResponseFaults& Faults)
{
    Settings.Simulation.Faults = Faults;
    if (!Server)
        return;
    // The fault lines name the settings they were made by.
    BindFaultHandler();
    // The gateways keep the wait for a delayed answer they started with until the next Run.
    Server->SetFaults(Faults);
}

void TEmulator::DetachServer()
{
    if (!Server)
        return;
    Server->SetOnReadHoldingRegisters(nullptr);
    Server->SetOnReadInputRegisters(nullptr);
    Server->SetOnWriteRegisters(nullptr);
    Server->SetOnReadCoils(nullptr);
    Server->SetOnWriteCoils(nullptr);
    Server->SetOnConnect(nullptr);
    Server->SetOnDisconnect(nullptr);
    // Function 2, the error, invalid-function, fault and refusal handlers stay bound on
    // purpose: until the server goes, a bit read still closes its connection and errors
    // keep their log lines, while the unbound reads answer zeros and writes change nothing.

    // Only connection threads and the script hand lines over: with no master connected and
    // no script running there is nothing to wait for, and a stop (a supervisor's SIGTERM)
    // is not held up for a second.
    MainThread.ProcessPending();
    for (int round = 0; round < DrainRounds && (Server->ConnectionCount() > 0 || ScriptHost.RunActive()); ++round)
        MainThread.WaitAndProcess(DrainRound);
}

void TEmulator::FreeServer()
{
    SecuredListener.reset();
    if (!Server)
        return;
    // The datagram thread serves through the server: it ends first, and it may be waiting
    // for the main thread to take its log line.
    if (UdpServer)
        UdpServer->Stop([this] { MainThread.ProcessPending(); });
    UdpServer.reset();
    auto server = std::move(Server);
    try {
        // Connection threads may be waiting for the main thread to take their log lines.
        server->SetActive(false, [this] { MainThread.ProcessPending(); });
    } catch (const std::exception&) {
    }
    server.reset();
}

void TEmulator::Run()
{
    RunOrStop(true);
}

void TEmulator::Stop()
{
    RunOrStop(false);
}

void TEmulator::RunOrStop(bool Start)
{
    if (Busy)
        return;
    Busy = true;
    Requested = Start;
    std::exception_ptr failure;
    try {
        IsRunning.store(Requested && !IsExiting, std::memory_order_release);
        if (Running()) {
            ServerFailureText.clear();
            // Before the server listens, so that its first connection is recorded whole.
            const std::string captureLine = StartCapture(*Capture, Settings.Simulation.Capture);
            try {
                // Before the server listens, so that its first master reads generated values.
                const std::string generatorLine = StartGenerators();
                StartServer();
                EventLog.Log(Tr("Emulator running"), true);
                if (Settings.UdpEnabled)
                    StartUdp();
                if (!generatorLine.empty())
                    EventLog.Log(generatorLine);
            } catch (const std::exception& error) {
                IsRunning.store(false, std::memory_order_release);
                Generators.Stop();
                SecuredListener.reset();
                Server.reset();
                Capture->Stop();
                EventLog.Log(Tr("Error in running server... (port already in use ?)"), true);
                // The line above guesses; this one names the port and the system's reason.
                ServerFailureText = error.what();
                EventLog.Log(ServerFailureText);
            }
            StartSimulation(captureLine);
            if (Settings.GatewayEnabled)
                StartGatewayLogged(Gateway, Settings.TcpIpPort, EventLog);
        } else {
            Generators.Stop();
            StopRtuTcpLogged(RtuTcpGateway, EventLog, MainThread);
            if (Settings.GatewayEnabled)
                StopGatewayLogged(Gateway, EventLog, MainThread);
            DetachServer();
            if (Settings.ScriptEnabled) {
                EventLog.Log(Tr("Stopping script"));
                // Terminated is true by now. A script that ignores it goes on running, as
                // it may, until it returns by itself or the program closes.
                ScriptHost.WaitForRun(ScriptStopWait);
            }
            LogFaultCounts();
            try {
                FreeServer();
                EventLog.Log(Tr("Emulator stopped"));
            } catch (const std::exception&) {
                EventLog.Log(Tr("Error in stopping server..."));
            }
            StopCaptureLogged(*Capture, EventLog);
        }
    } catch (...) {
        // A failed gateway connect leaves through here, after the command has finished.
        failure = std::current_exception();
    }
    FinishCommand();
    if (failure)
        std::rethrow_exception(failure);
}

void TEmulator::StartSimulation(const std::string& CaptureLine)
{
    // The gateways wait for a delayed answer as long as the delay may last.
    const TResponseFaults& faults = Settings.Simulation.Faults;
    const std::chrono::milliseconds extraReadTime { uint64_t { faults.DelayMs } + faults.JitterMs };
    Gateway.ExtraReadTime = extraReadTime;
    Gateway.BadCheckPercent = faults.Percent(TWireFault::BadCheck);
    Gateway.BadChecks = 0;
    const TBadCheckEvent badCheck = BadCheckLogger();
    Gateway.OnBadCheck = badCheck;
    if (Running() && !CaptureLine.empty())
        EventLog.Log(CaptureLine);
    // As the serial gateway, RTU over TCP starts also when the server cannot listen: it
    // then relays to whatever holds the port.
    const uint16_t serverPort = Running() ? ServerPort() : static_cast<uint16_t>(Settings.TcpIpPort);
    if (Settings.Simulation.RtuOverTcpPort != 0)
        StartRtuTcpLogged(RtuTcpGateway, Settings.Simulation.RtuOverTcpPort, serverPort, extraReadTime, EventLog,
            { Gateway.ComPort().Settings().Mode, faults.Percent(TWireFault::BadCheck), badCheck });
}

TBadCheckEvent TEmulator::BadCheckLogger()
{
    return [this, lock = OwnerLock](const std::string& master, uint8_t functionCode) {
        if (const auto hold = lock.Hold(); hold && EventLog.ViewRequest())
            LogOnMainThread(OwnerLock, EventLog, BadCheckEntry(master, functionCode));
    };
}

bool TEmulator::GatewayServes() const
{
    return Gateway.ComPort().Connected() || RtuTcpGateway.Active();
}

void TEmulator::LogFaultCounts()
{
    if (!Server || !AnyFault(Server->Options().Faults))
        return;
    const TModBusFaultCounts counts = Server->FaultCounts();
    EventLog.Log(FaultCountsLine(counts));
    if (AnyWireFault(Server->Options().Faults))
        EventLog.Log(WireFaultCountsLine(counts, Gateway.BadChecks.load() + RtuTcpGateway.BadChecks()));
}

std::string TEmulator::StartGenerators()
{
    const TByteOrder order = Memory.ByteOrder();
    // Those that cannot write (beyond the tables, on a table not served) are told and left
    // out; the others run.
    TGeneratorSettings running = Settings.Generators;
    std::string firstRefusal;
    const size_t refused = std::erase_if(running.Generators, [&](const TGeneratorDefinition& definition) {
        try {
            CheckGeneratorsFit({ definition }, Tables);
            return false;
        } catch (const std::exception& error) {
            if (firstRefusal.empty())
                firstRefusal = error.what();
            return true;
        }
    });
    try {
        Generators.Start(running, Settings.Replay, order);
    } catch (const std::exception& error) {
        return Format(Tr("Generators not started: %s"), error.what());
    }
    if (refused > 0)
        return Format(Tr("Generators not started: %zu, the first: %s"), refused, firstRefusal.c_str());
    return {};
}

void TEmulator::SetCaptureOn(bool On)
{
    Settings.Simulation.Capture.Enabled = On;
    if (!Running())
        return;
    if (On)
        StartCaptureLogged(*Capture, Settings.Simulation.Capture, EventLog);
    else
        StopCaptureLogged(*Capture, EventLog);
}

void TEmulator::FinishCommand()
{
    Busy = false;
    Requested = Running();
    if (OnStateChanged)
        OnStateChanged();
    if (Running() && Settings.ScriptEnabled) {
        EventLog.Log(Tr("Running script"));
        ScriptHost.RunScript(ScriptText);
    }
}

void TEmulator::Exit()
{
    if (IsExiting)
        return;
    IsExiting = true;
    EventLog.Log(Tr("Exiting..."));
    // Never asks and never saves: the dispatcher closes its emulators this way, unattended.
    if (Running())
        Stop();
    // A script that never tests Terminated would otherwise hold the program open.
    ScriptHost.AbortRun();
    ScriptHost.WaitForRun(ScriptCloseWait);
}

bool TEmulator::ApplyCommandLine(const std::vector<std::string>& Positional, bool KeepGateway)
{
    SettingsNameText = ::SettingsName(std::nullopt);
    if (Positional.empty() || Positional[0].empty())
        return false;
    // A name that cannot even be looked at (a loop of links) is opened, so its error is told.
    std::error_code error;
    const bool exists = std::filesystem::exists(Positional[0], error);
    if (!error && (!exists || std::filesystem::is_directory(Positional[0], error)))
        return false;
    Project.Open(Positional[0]);
    // The dispatcher starts many emulators from its rows and serves the serial line itself,
    // so a project given here leaves its gateway off. RTU over TCP is the gateway's too:
    // emulators started side by side would share its port.
    if (!KeepGateway) {
        Settings.GatewayEnabled = false;
        Settings.Simulation.RtuOverTcpPort = 0;
    }
    const auto instance = Positional.size() > 1 ? TryStrToInt(Positional[1]) : std::nullopt;
    if (!instance)
        return false;
    Settings.ModbusSlave = *instance;
    Project.RefreshTitle();
    SettingsNameText = ::SettingsName(*instance);
    const auto port = Positional.size() > 2 ? TryStrToInt(Positional[2]) : std::nullopt;
    if (!port)
        return false;
    Settings.TcpIpPort = *port;
    return true;
}
