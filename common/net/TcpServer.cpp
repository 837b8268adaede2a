#include "common/net/TcpServer.h"

#include "common/base/SharedEvents.h"
#include "common/net/Acceptor.h"
#include "common/net/ListeningSocket.h"
#include "common/net/RefusalBursts.h"
#include "common/net/ServerTuning.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <sys/socket.h>
#include <unordered_map>
#include <utility>

namespace {

using namespace std::chrono_literals;

// A peer that stops reading holds its connection's thread for at most this long per reply.
constexpr timeval SendTimeLimit { 10, 0 };
// How often deactivation runs the caller's work while it waits for the threads.
constexpr auto WaitSlice = 10ms;

// Connection threads send blocking, so a send gets a time limit too.
void TuneConnectionSocket(int Socket)
{
    TuneAcceptedSocket(Socket);
    setsockopt(Socket, SOL_SOCKET, SO_SNDTIMEO, &SendTimeLimit, sizeof SendTimeLimit);
}

} // namespace

// What the listener and the connection threads share with the server object.
struct TTcpServer::TCore : std::enable_shared_from_this<TCore> {
    struct TEvents {
        TConnectionEvent OnConnect;
        TConnectionEvent OnDisconnect;
        TExecuteEvent OnExecute;
        TRefuseEvent OnRefuse;
    };

    mutable std::mutex Mutex;
    std::condition_variable ThreadEnded;
    struct TEntry {
        std::shared_ptr<TTcpConnection> Connection;
        bool Evicted = false; ///< closed for a newer one; its thread has not ended yet
    };
    std::unordered_map<const TTcpConnection*, TEntry> Connections;
    size_t Evicted = 0; ///< entries closed for newer ones, not counted against the cap
    TSharedEvents<TEvents> Events;
    std::function<TExecuteStep()> StepFactory;
    std::shared_ptr<std::atomic<bool>> ActiveState = std::make_shared<std::atomic<bool>>(false);
    // Set at activation, before the listener starts; read by the listener only.
    size_t MaxConnections = 0;
    TWhenFull WhenFull = TWhenFull::CloseIdlest;
    std::chrono::milliseconds FrameTimeLimit {};
    std::chrono::microseconds BusyPollTime {};
    TRefusalBursts Refusals;

    // What a new connection thread starts with; the thread frees it.
    struct TThreadStart {
        std::shared_ptr<TCore> Core;
        std::shared_ptr<TTcpConnection> Connection;
    };
    static void* ThreadMain(void* Argument);

    /// Serves Socket or refuses it; the acceptor's and the secured listeners' threads take turns.
    void Start(TFileDescriptor Socket, std::optional<TSecuredPeer> Secured = {});
    std::mutex StartLock;
    /// At the cap: closes the connection idle longest for a new one; false when the rule
    /// refuses or none is idle. Under Mutex.
    bool MakeRoom();
    void Refuse(TFileDescriptor Socket);
    /// Raises OnRefuse with Line, when there is one.
    void Tell(const std::optional<std::string>& Line);
    void Serve(TTcpConnection& Connection) noexcept;
    void Ended(const TTcpConnection& Connection);
    void CloseAll();
    void WaitForThreads(std::chrono::steady_clock::time_point Deadline, const std::function<void()>& WhileWaiting);
};

void* TTcpServer::TCore::ThreadMain(void* Argument)
{
    std::unique_ptr<TThreadStart> start(static_cast<TThreadStart*>(Argument));
    start->Core->Serve(*start->Connection);
    start->Core->Ended(*start->Connection);
    return nullptr;
}

void TTcpServer::TCore::Start(TFileDescriptor Socket, std::optional<TSecuredPeer> Secured)
{
    const std::lock_guard starting(StartLock);
    bool served = true;
    bool evicted = false;
    {
        std::lock_guard lock(Mutex);
        if (Connections.size() - Evicted >= MaxConnections)
            served = evicted = MakeRoom();
    }
    if (!served)
        return Refuse(std::move(Socket));
    if (evicted)
        Tell(Refusals.Evicted(MaxConnections));
    TuneConnectionSocket(Socket.Get());
    auto connection
        = std::make_shared<TTcpConnection>(std::move(Socket), FrameTimeLimit, BusyPollTime, std::move(Secured));
    auto start = std::make_unique<TThreadStart>(TThreadStart { shared_from_this(), std::move(connection) });
    {
        std::lock_guard lock(Mutex);
        Connections.emplace(start->Connection.get(), TEntry { start->Connection });
    }
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, TServerTuning::ConnectionStackBytes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, ThreadMain, start.get()) == 0)
        start.release();
    else
        Ended(*start->Connection); // out of threads: this client is turned away
    pthread_attr_destroy(&attributes);
}

bool TTcpServer::TCore::MakeRoom()
{
    if (WhenFull == TWhenFull::Refuse)
        return false;
    TEntry* idlest = nullptr;
    int64_t since = TTcpConnection::Busy;
    for (auto& [key, entry] : Connections) {
        const int64_t idle = entry.Evicted ? TTcpConnection::Busy : entry.Connection->IdleSince();
        if (idle < since) {
            since = idle;
            idlest = &entry;
        }
    }
    if (idlest == nullptr)
        return false; // every connection has a request under way
    idlest->Evicted = true;
    ++Evicted;
    idlest->Connection->Close();
    return true;
}

void TTcpServer::TCore::Refuse(TFileDescriptor Socket)
{
    Socket.Reset();
    Tell(Refusals.Refused(MaxConnections));
}

void TTcpServer::TCore::Tell(const std::optional<std::string>& Line)
{
    if (auto events = Events.Snapshot(); Line && events->OnRefuse)
        events->OnRefuse(*Line);
}

void TTcpServer::TCore::Serve(TTcpConnection& Connection) noexcept
{
    try {
        if (auto events = Events.Snapshot(); events->OnConnect)
            events->OnConnect(Connection);
        TExecuteStep step = StepFactory ? StepFactory() : [this](TTcpConnection& Current) {
            if (auto events = Events.Snapshot(); events->OnExecute)
                events->OnExecute(Current);
            else
                Current.Close(); // nobody serves it
        };
        while (Connection.IsOpen())
            step(Connection);
    } catch (...) {
        // The error belongs to this connection alone: it ends here, the server goes on.
    }
    Connection.Close();
    try {
        if (auto events = Events.Snapshot(); events->OnDisconnect)
            events->OnDisconnect(Connection);
    } catch (...) {
        // The connection is over either way.
    }
}

void TTcpServer::TCore::Ended(const TTcpConnection& Connection)
{
    std::lock_guard lock(Mutex);
    if (const auto entry = Connections.find(&Connection); entry != Connections.end()) {
        Evicted -= entry->second.Evicted ? 1 : 0;
        Connections.erase(entry);
    }
    ThreadEnded.notify_all();
}

void TTcpServer::TCore::CloseAll()
{
    std::lock_guard lock(Mutex);
    for (auto& [key, entry] : Connections)
        entry.Connection->Close();
}

void TTcpServer::TCore::WaitForThreads(
    std::chrono::steady_clock::time_point Deadline, const std::function<void()>& WhileWaiting)
{
    std::unique_lock lock(Mutex);
    while (!Connections.empty()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= Deadline)
            return; // the threads left keep their own share of everything they touch
        ThreadEnded.wait_until(lock, std::min(Deadline, now + WaitSlice));
        if (WhileWaiting) {
            lock.unlock();
            WhileWaiting();
            lock.lock();
        }
    }
}

TTcpServer::TTcpServer()
    : Core(std::make_shared<TCore>())
{
}

TTcpServer::~TTcpServer()
{
    SetActive(false);
    // Threads that outlived the wait must no longer reach the owner's handlers.
    Core->Events.Clear();
}

bool TTcpServer::Active() const
{
    return Core->ActiveState->load();
}

void TTcpServer::SetActive(bool Value, const std::function<void()>& WhileWaiting)
{
    if (Value == (Listener != nullptr))
        return;
    if (Value) {
        // The acceptor raises the descriptor limit that the default cap follows.
        auto listener = std::make_unique<TAcceptor>(Port, Address);
        Core->MaxConnections = EffectiveCap(ConnectionLimit);
        Core->WhenFull = FullRule;
        Core->FrameTimeLimit = FrameLimit;
        Core->BusyPollTime = BusyPoll;
        Core->Refusals.Reset();
        ListeningPort = listener->BoundPort();
        ListeningAddress = listener->BoundAddress();
        Core->ActiveState->store(true);
        listener->Start(0, [core = Core](TFileDescriptor Socket) { core->Start(std::move(Socket)); });
        Listener = std::move(listener);
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + TerminateWait;
    Core->ActiveState->store(false);
    Listener.reset();
    Core->CloseAll();
    Core->WaitForThreads(deadline, WhileWaiting);
}

void TTcpServer::Adopt(TFileDescriptor Socket, TSecuredPeer Peer)
{
    if (Core->ActiveState->load())
        Core->Start(std::move(Socket), std::move(Peer));
}

size_t TTcpServer::ConnectionCount() const
{
    std::lock_guard lock(Core->Mutex);
    return Core->Connections.size();
}

size_t TTcpServer::ConnectionCap() const
{
    return Core->MaxConnections;
}

void TTcpServer::SetOnConnect(TConnectionEvent Handler)
{
    Core->Events.Change([&](TCore::TEvents& Events) { Events.OnConnect = std::move(Handler); });
}

void TTcpServer::SetOnDisconnect(TConnectionEvent Handler)
{
    Core->Events.Change([&](TCore::TEvents& Events) { Events.OnDisconnect = std::move(Handler); });
}

void TTcpServer::SetOnExecute(TExecuteEvent Handler)
{
    Core->Events.Change([&](TCore::TEvents& Events) { Events.OnExecute = std::move(Handler); });
}

void TTcpServer::SetOnRefuse(TRefuseEvent Handler)
{
    Core->Events.Change([&](TCore::TEvents& Events) { Events.OnRefuse = std::move(Handler); });
}

void TTcpServer::SetStepFactory(std::function<TExecuteStep()> Factory)
{
    Core->StepFactory = std::move(Factory);
}

std::shared_ptr<const std::atomic<bool>> TTcpServer::ActiveFlag() const
{
    return Core->ActiveState;
}

void TTcpServer::CloseConnections()
{
    Core->CloseAll();
}
