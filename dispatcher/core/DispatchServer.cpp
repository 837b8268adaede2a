#include "dispatcher/core/DispatchServer.h"

#include "common/base/Translation.h"

#include <array>

std::span<const uint8_t> TFrontSession::NextFrame(TTcpConnection& Connection)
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

// The threaded server, with an execute step of its own for each connection.
class TDispatchFrm::TServer : public TTcpServer {
public:
    explicit TServer(std::function<TExecuteStep()> Factory) { SetStepFactory(std::move(Factory)); }
    using TTcpServer::ActiveFlag;
};

TDispatchFrm::TDispatchFrm(
    TMainThread& MainThread, TEventLog& EventLog, const TDispatcherSettings& Settings, const TUnitTable& Table)
    : MainThread(MainThread)
    , EventLog(EventLog)
    , Settings(Settings)
    , Table(Table)
    , CaptionText(Tr("Dispatcher"))
{
    // Called on the listener thread for each new connection, only while the server is
    // active, which is exactly while Clients holds the current run's list.
    TCPServer = std::make_unique<TServer>([this] {
        auto session = std::make_shared<TFrontSession>();
        session->Clients = Clients;
        return [this, session](TTcpConnection& Connection) { TCPServerExecute(Connection, *session); };
    });
    Serving = TCPServer->ActiveFlag();
}

TDispatchFrm::~TDispatchFrm()
{
    TCPServer->SetActive(false);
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
            clients->push_back(std::make_unique<TEmulatorClient>(
                rows[i].Unit.value_or(0), static_cast<uint16_t>(RowPort(Settings, i))));
    Clients = std::move(clients);
    TCPServer->SetDefaultPort(static_cast<uint16_t>(Settings.TcpIpPort));
    try {
        TCPServer->SetActive(true);
    } catch (...) {
        Clients.reset();
        throw;
    }
}

void TDispatchFrm::StopDispatcher()
{
    TCPServer->SetActive(false, [this] { MainThread.ProcessPending(); });
    for (int round = 0; round < DrainRounds; ++round)
        MainThread.WaitAndProcess(DrainRound);
    Clients.reset();
}

TEmulatorClient* TDispatchFrm::FindEmulatorClient(uint8_t UnitId) const
{
    return Clients ? FindEmulatorClientIn(*Clients, UnitId) : nullptr;
}

bool TDispatchFrm::Active() const
{
    return TCPServer->Active();
}

uint16_t TDispatchFrm::BoundPort() const
{
    return TCPServer->BoundPort();
}

template <class... TArgs> void TDispatchFrm::ViewLog(const char* Text, TArgs... Args)
{
    if (EventLog.ViewRequest())
        HandOverLog(MainThread, EventLog, Format(Tr(Text), Args...));
}

void TDispatchFrm::TCPServerExecute(TTcpConnection& Connection, TFrontSession& Session)
{
    const auto request = Session.NextFrame(Connection);
    if (request.empty())
        return;
    const uint8_t unitId = request[UnitIDOffset];
    const int unit = unitId;
    // Asked here as well, so the peer's address is only fetched for a line that is shown.
    if (EventLog.ViewRequest())
        ViewLog(N_("[Unit %d] Request detected from %s"), unit, Connection.PeerIP().c_str());
    TEmulatorClient* client = FindEmulatorClientIn(*Session.Clients, unitId);
    if (client == nullptr)
        return;
    ViewLog(N_("[Unit %d] Emulator found"), unit);

    TModBusRequestBuffer answer;
    // The lines of the exchange are logged after it, so that no other connection's
    // exchange with this emulator waits while the main thread takes them.
    const TExchangeResult result = client->Exchange(request, answer, *Serving);
    switch (result.Stage) {
    case TExchangeStage::Dropped:
        return;
    case TExchangeStage::NotConnected:
        ViewLog(N_("[Unit %d] Emulator not connected"), unit);
        return;
    default:
        break;
    }
    ViewLog(N_("[Unit %d] Emulator connected"), unit);
    if (result.Stage < TExchangeStage::Sent)
        return;
    const int port = client->Port;
    ViewLog(N_("[Unit %d] Request sent to Emulator listening port %d"), unit, port);
    if (result.Stage < TExchangeStage::Answered)
        return;
    ViewLog(N_("[Unit %d] Answer received from Emulator listening port %d"), unit, port);
    Connection.Write(std::span(answer).first(result.AnswerSize));
    if (EventLog.ViewRequest())
        ViewLog(N_("[Unit %d] Answer sent to %s"), unit, Connection.PeerIP().c_str());
}
