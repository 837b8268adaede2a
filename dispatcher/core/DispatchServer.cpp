#include "dispatcher/core/DispatchServer.h"

#include "common/base/Translation.h"
#include "common/base/UsableCpus.h"
#include "common/net/TcpConnection.h"
#include "common/net/TlsListener.h"

#include <algorithm>
#include <mutex>

// What the lines handed to the main thread reach; they may run after the dispatcher is gone.
struct TDispatchFrm::TShared {
    explicit TShared(TEventLog& EventLog)
        : EventLog(&EventLog)
    {
    }

    std::mutex LogLock;
    TEventLog* EventLog; ///< none once the dispatcher is gone

    /// Runs Show with the log, unless the dispatcher is gone.
    template <class TShow> void WithLog(TShow Show)
    {
        std::lock_guard lock(LogLock);
        if (EventLog != nullptr)
            Show(*EventLog);
    }
};

TDispatchFrm::TDispatchFrm(
    TMainThread& MainThread, TEventLog& EventLog, const TDispatcherSettings& Settings, const TUnitTable& Table)
    : MainThread(MainThread)
    , Settings(Settings)
    , Table(Table)
    , CaptionText(Tr("Dispatcher"))
    , Shared(std::make_shared<TShared>(EventLog))
{
    Context.EventLog = &EventLog;
    Context.ShowLines = [shared = Shared, &MainThread](std::vector<std::string> Lines) {
        MainThread.Queue([shared, lines = std::move(Lines)] {
            shared->WithLog([&](TEventLog& Log) {
                for (const std::string& line : lines)
                    Log.ShowLog(line);
            });
        });
    };
}

TDispatchFrm::~TDispatchFrm()
{
    SecuredListener.reset();
    Front.reset();
    Shared->WithLog([this](TEventLog&) { Shared->EventLog = nullptr; });
}

size_t TDispatchFrm::DefaultFrontWorkers()
{
    return std::clamp<size_t>(UsableCpus(), 1, TServerTuning::MaxFrontWorkers);
}

TTrafficFigures TDispatchFrm::Traffic() const
{
    if (!Front)
        return {};
    return { Front->ConnectionCount(), Front->RequestCount(), {} };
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
                rows[i].Unit.value_or(0), static_cast<uint16_t>(RowPort(Settings, i)), Settings.MaxEmulatorRequests));
    Context.Clients = std::move(clients);
    Context.LinksPerEmulator = EmulatorLinks;
    Context.BusyPoll = BusyPoll;
    Context.Capture = Capture;
    Context.FrameTimeLimit = FrameTimeLimit;
    Context.UnknownUnits = Settings.UnknownUnits;
    Context.Roles = std::make_shared<const TRoleTable>(ParseRoleTable(Settings.Security.Roles));
    // Every worker may open links to every emulator: those descriptors are not the masters'.
    const size_t links
        = std::max<size_t>(FrontWorkers, 1) * Context.Clients->size() * std::max<size_t>(EmulatorLinks, 1);
    // Raised on the listener thread, which must not wait for the main thread.
    auto onRefuse = [shared = Shared, &mainThread = MainThread](const std::string& Line) {
        mainThread.Queue([shared, Line] { shared->WithLog([&](TEventLog& Log) { Log.Log(Line); }); });
    };
    Context.ShowForbidden = onRefuse;
    try {
        Front = std::make_unique<TFrontServer>(static_cast<uint16_t>(Settings.TcpIpPort), BindAddress, FrontWorkers,
            Settings.Connections, DescriptorReserve + links, Context, onRefuse);
        if (Settings.Security.Enabled)
            SecuredListener = std::make_unique<TTlsListener>(
                static_cast<uint16_t>(Settings.Security.Port), Settings.Security.Files,
                [front = Front.get()](
                    TFileDescriptor Plain, const TSecuredPeer& Peer) { front->Adopt(std::move(Plain), Peer); },
                onRefuse, BindAddress);
    } catch (...) {
        Front.reset();
        Context.Clients.reset();
        throw;
    }
    Port = Front->BoundPort();
    Address = Front->BoundAddress();
}

uint16_t TDispatchFrm::SecuredPort() const
{
    return SecuredListener ? SecuredListener->BoundPort() : 0;
}

void TDispatchFrm::StopDispatcher()
{
    SecuredListener.reset();
    Front.reset();
    for (int round = 0; round < DrainRounds; ++round)
        MainThread.WaitAndProcess(DrainRound);
    Context.Clients.reset();
}

TEmulatorClient* TDispatchFrm::FindEmulatorClient(uint8_t UnitId) const
{
    return Context.Clients ? FindEmulatorClientIn(*Context.Clients, UnitId) : nullptr;
}

const TEmulatorClientList* TDispatchFrm::EmulatorClients() const
{
    return Context.Clients.get();
}
