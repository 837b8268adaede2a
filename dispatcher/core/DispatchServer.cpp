#include "dispatcher/core/DispatchServer.h"

#include "common/base/Translation.h"
#include "common/net/CaptureLink.h"
#include "modbus/wire/ModbusFramer.h"

#include <array>
#include <mutex>

// What the front connection threads reach, shared with them.
struct TDispatchFrm::TShared {
    TShared(TMainThread& MainThread, TEventLog& EventLog, std::shared_ptr<TTrafficCapture> Capture)
        : MainThread(MainThread)
        , EventLog(&EventLog)
        , Capture(std::move(Capture))
    {
    }

    /// Whether a request line would be shown now.
    bool Viewing()
    {
        std::lock_guard lock(LogLock);
        return EventLog != nullptr && EventLog->ViewRequest();
    }

    /// Formats and hands over a request line, only while "View request" is on.
    template <class... TArgs>
    static void ViewLog(const std::shared_ptr<TShared>& Shared, const char* Text, TArgs... Args)
    {
        if (!Shared->Viewing())
            return;
        Shared->MainThread.Synchronize([Shared, line = Format(Tr(Text), Args...)] {
            std::lock_guard lock(Shared->LogLock);
            if (Shared->EventLog != nullptr)
                Shared->EventLog->ShowLog(line);
        });
    }

    TMainThread& MainThread;
    std::mutex LogLock;
    TEventLog* EventLog; ///< none once the dispatcher is gone
    const std::shared_ptr<TTrafficCapture> Capture;
    /// The current run's clients; set and reset on the main thread while the server is off,
    /// read by the listener thread while it is on.
    std::shared_ptr<const TEmulatorClientList> Clients;
};

// What one front connection keeps from one request to the next.
struct TDispatchFrm::TFrontSession {
    /// How long one wait for bytes lasts before the connection's state is looked at again.
    static constexpr std::chrono::milliseconds ReadSlice { 1000 };

    TFrontSession(std::shared_ptr<TShared> Shared)
        : Clients(Shared->Clients)
        , Capture(Shared->Capture)
        , Shared(std::move(Shared))
    {
    }

    /// The next complete frame, valid until the next call; empty when none came within
    /// ReadSlice, when the connection has ended, or when its stream broke (a length field
    /// out of a request's bounds), which closes the connection here.
    std::span<const uint8_t> NextFrame(TTcpConnection& Connection)
    {
        std::span<const uint8_t> frame;
        TFrameStatus status = Framer.Next(frame);
        if (status == TFrameStatus::NeedMore) {
            Framer.Feed(std::span(Received).first(Connection.Read(Received, ReadSlice)));
            status = Framer.Next(frame);
        }
        if (status == TFrameStatus::Broken)
            Connection.Close();
        return status == TFrameStatus::Complete ? frame : std::span<const uint8_t> {};
    }

    std::array<uint8_t, 4096> Received; ///< one read's bytes
    TModBusFramer Framer { std::tuple_size_v<decltype(Received)> };
    const std::shared_ptr<const TEmulatorClientList> Clients; ///< the clients of the run it came in
    TCaptureLink Capture; ///< every request and answer of the connection, while the capture runs
    const std::shared_ptr<TShared> Shared;
};

// The threaded server, with an execute step of its own for each connection.
class TDispatchFrm::TServer : public TTcpServer {
public:
    explicit TServer(std::function<TExecuteStep()> Factory) { SetStepFactory(std::move(Factory)); }
};

TDispatchFrm::TDispatchFrm(
    TMainThread& MainThread, TEventLog& EventLog, const TDispatcherSettings& Settings, const TUnitTable& Table)
    : MainThread(MainThread)
    , Settings(Settings)
    , Table(Table)
    , CaptionText(Tr("Dispatcher"))
    , Shared(std::make_shared<TShared>(MainThread, EventLog, Capture))
{
    // Called on the listener thread for each new connection, only while the server is
    // active, which is exactly while Shared holds the current run's list.
    TCPServer = std::make_unique<TServer>([shared = Shared] {
        auto session = std::make_shared<TFrontSession>(shared);
        return [session](TTcpConnection& Connection) { TCPServerExecute(Connection, *session); };
    });
    // Raised on the listener thread, which must not wait for the main thread.
    TCPServer->SetOnRefuse([shared = Shared](const std::string& Line) {
        shared->MainThread.Queue([shared, Line] {
            std::lock_guard lock(shared->LogLock);
            if (shared->EventLog != nullptr)
                shared->EventLog->Log(Line);
        });
    });
}

TDispatchFrm::~TDispatchFrm()
{
    AbortExchanges();
    TCPServer->SetActive(false);
    std::lock_guard lock(Shared->LogLock);
    Shared->EventLog = nullptr;
}

void TDispatchFrm::StartDispatcher()
{
    if (!Table.IsOpen() || Active())
        return;
    if (Settings.TcpIpPort < 0 || Settings.TcpIpPort > 65535)
        throw ESocketError(Format(Tr("Cannot open TCP port %d: there is no such port"), Settings.TcpIpPort));
    auto clients = std::make_shared<TEmulatorClientList>();
    const auto& rows = Table.Rows();
    for (size_t i = 0; i < rows.size(); ++i)
        if (CheckRowPort(Settings, i) == TRowPortCheck::Usable)
            clients->push_back(std::make_unique<TEmulatorClient>(rows[i].Unit.value_or(0),
                static_cast<uint16_t>(RowPort(Settings, i)), Settings.MaxEmulatorRequests, EmulatorLinks));
    Shared->Clients = std::move(clients);
    TCPServer->SetDefaultPort(static_cast<uint16_t>(Settings.TcpIpPort));
    try {
        TCPServer->SetActive(true);
    } catch (...) {
        Shared->Clients.reset();
        throw;
    }
}

void TDispatchFrm::StopDispatcher()
{
    AbortExchanges();
    TCPServer->SetActive(false, [this] { MainThread.ProcessPending(); });
    for (int round = 0; round < DrainRounds; ++round)
        MainThread.WaitAndProcess(DrainRound);
    Shared->Clients.reset();
}

void TDispatchFrm::AbortExchanges()
{
    if (Shared->Clients)
        for (const auto& client : *Shared->Clients)
            client->Abort();
}

TEmulatorClient* TDispatchFrm::FindEmulatorClient(uint8_t UnitId) const
{
    return Shared->Clients ? FindEmulatorClientIn(*Shared->Clients, UnitId) : nullptr;
}

const TEmulatorClientList* TDispatchFrm::EmulatorClients() const
{
    return Shared->Clients.get();
}

bool TDispatchFrm::Active() const
{
    return TCPServer->Active();
}

uint16_t TDispatchFrm::BoundPort() const
{
    return TCPServer->BoundPort();
}

void TDispatchFrm::SetTerminateWaitTime(std::chrono::milliseconds Value)
{
    TCPServer->SetTerminateWaitTime(Value);
}

void TDispatchFrm::TCPServerExecute(TTcpConnection& Connection, TFrontSession& Session)
{
    const auto request = Session.NextFrame(Connection);
    if (request.empty())
        return;
    Session.Capture.Record(Connection, true, request);
    const auto& shared = Session.Shared;
    const uint8_t unitId = request[UnitIDOffset];
    const int unit = unitId;
    // Asked here as well, so the peer's address is only fetched for a line that is shown.
    if (shared->Viewing())
        TShared::ViewLog(shared, N_("[Unit %d] Request detected from %s"), unit, Connection.PeerIP().c_str());
    TEmulatorClient* client = FindEmulatorClientIn(*Session.Clients, unitId);
    if (client == nullptr)
        return;
    TShared::ViewLog(shared, N_("[Unit %d] Emulator found"), unit);

    TModBusRequestBuffer answer;
    // The lines of the exchange are logged after it, so that no other connection's
    // exchange with this emulator waits while the main thread takes them.
    const TExchangeResult result = client->Exchange(request, answer);
    switch (result.Stage) {
    case TExchangeStage::Dropped:
        return;
    case TExchangeStage::NotConnected:
        TShared::ViewLog(shared, N_("[Unit %d] Emulator not connected"), unit);
        return;
    default:
        break;
    }
    TShared::ViewLog(shared, N_("[Unit %d] Emulator connected"), unit);
    if (result.Stage < TExchangeStage::Sent)
        return;
    const int port = client->Port;
    TShared::ViewLog(shared, N_("[Unit %d] Request sent to Emulator listening port %d"), unit, port);
    if (result.Stage < TExchangeStage::Answered)
        return;
    TShared::ViewLog(shared, N_("[Unit %d] Answer received from Emulator listening port %d"), unit, port);
    Connection.Write(std::span(answer).first(result.AnswerSize));
    Session.Capture.Record(Connection, false, std::span(answer).first(result.AnswerSize));
    if (shared->Viewing())
        TShared::ViewLog(shared, N_("[Unit %d] Answer sent to %s"), unit, Connection.PeerIP().c_str());
}
