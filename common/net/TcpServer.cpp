#include "common/net/TcpServer.h"

#include "common/base/SharedEvents.h"
#include "common/base/Translation.h"
#include "common/net/ListeningSocket.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace {

using namespace std::chrono_literals;

// Handlers need little stack; a small one lets thousands of connections fit in memory.
constexpr size_t ConnectionStackSize = 256 * 1024;
// A peer that stops reading holds its connection's thread for at most this long per reply.
constexpr timeval SendTimeLimit { 10, 0 };
// Out of descriptors: accepting again at once would only fail again.
constexpr int AcceptBackOffMs = 100;
// How often deactivation runs the caller's work while it waits for the threads.
constexpr auto WaitSlice = 10ms;
// Refusals closer together than this make one burst, which gets one log line.
constexpr auto RefusalQuietTime = 10s;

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
    std::unordered_map<const TTcpConnection*, std::shared_ptr<TTcpConnection>> Connections;
    TSharedEvents<TEvents> Events;
    std::function<TExecuteStep()> StepFactory;
    std::shared_ptr<std::atomic<bool>> ActiveState = std::make_shared<std::atomic<bool>>(false);
    // Set at activation, before the listener starts; read by the listener only.
    size_t MaxConnections = 0;
    std::chrono::milliseconds FrameTimeLimit {};
    std::chrono::microseconds BusyPollTime {};
    std::optional<std::chrono::steady_clock::time_point> LastRefusal;

    // What a new connection thread starts with; the thread frees it.
    struct TThreadStart {
        std::shared_ptr<TCore> Core;
        std::shared_ptr<TTcpConnection> Connection;
    };
    static void* ThreadMain(void* Argument);

    void Start(int Socket);
    void Refuse(int Socket);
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

void TTcpServer::TCore::Start(int Socket)
{
    bool full = false;
    {
        std::lock_guard lock(Mutex);
        full = Connections.size() >= MaxConnections;
    }
    if (full)
        return Refuse(Socket);
    TuneConnectionSocket(Socket);
    std::shared_ptr<TTcpConnection> connection;
    try {
        connection = std::make_shared<TTcpConnection>(Socket, FrameTimeLimit, BusyPollTime);
    } catch (...) {
        close(Socket);
        throw;
    }
    auto start = std::make_unique<TThreadStart>(TThreadStart { shared_from_this(), std::move(connection) });
    {
        std::lock_guard lock(Mutex);
        Connections.emplace(start->Connection.get(), start->Connection);
    }
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, ConnectionStackSize);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, ThreadMain, start.get()) == 0)
        start.release();
    else
        Ended(*start->Connection); // out of threads: this client is turned away
    pthread_attr_destroy(&attributes);
}

void TTcpServer::TCore::Refuse(int Socket)
{
    close(Socket);
    const auto now = std::chrono::steady_clock::now();
    const bool burstBegins = !LastRefusal || now - *LastRefusal >= RefusalQuietTime;
    LastRefusal = now;
    if (!burstBegins)
        return;
    if (auto events = Events.Load(); events->OnRefuse)
        events->OnRefuse(Format(Tr("The server already holds %u connections: new connections are refused"),
            static_cast<unsigned>(MaxConnections)));
}

void TTcpServer::TCore::Serve(TTcpConnection& Connection) noexcept
{
    try {
        if (auto events = Events.Load(); events->OnConnect)
            events->OnConnect(Connection);
        TExecuteStep step = StepFactory ? StepFactory() : [this](TTcpConnection& Current) {
            if (auto events = Events.Load(); events->OnExecute)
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
        if (auto events = Events.Load(); events->OnDisconnect)
            events->OnDisconnect(Connection);
    } catch (...) {
        // The connection is over either way.
    }
}

void TTcpServer::TCore::Ended(const TTcpConnection& Connection)
{
    std::lock_guard lock(Mutex);
    Connections.erase(&Connection);
    ThreadEnded.notify_all();
}

void TTcpServer::TCore::CloseAll()
{
    std::lock_guard lock(Mutex);
    for (auto& [key, connection] : Connections)
        connection->Close();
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

// The listening socket and the thread that accepts on it.
struct TTcpServer::TListener {
    int Socket = -1;
    int Wake[2] = { -1, -1 };
    std::thread Thread;

    explicit TListener(uint16_t Port)
        : Socket(OpenListeningSocket(Port))
    {
        if (pipe2(Wake, O_CLOEXEC) != 0) {
            const int error = errno;
            close(Socket);
            ThrowListenError(Port, error);
        }
    }

    ~TListener()
    {
        if (Thread.joinable()) {
            const char stop = 0;
            while (write(Wake[1], &stop, 1) < 0 && errno == EINTR) { }
            Thread.join();
        }
        close(Wake[0]);
        close(Wake[1]);
        close(Socket);
    }

    void Run(const std::shared_ptr<TCore>& Core)
    {
        pollfd waits[2] = { { Socket, POLLIN, 0 }, { Wake[0], POLLIN, 0 } };
        for (;;) {
            if (poll(waits, 2, -1) < 0)
                continue; // only EINTR can get here
            if (waits[1].revents != 0)
                return;
            if ((waits[0].revents & POLLIN) == 0)
                continue;
            const int socket = accept4(Socket, nullptr, nullptr, SOCK_CLOEXEC);
            if (socket >= 0) {
                try {
                    Core->Start(socket);
                } catch (...) {
                    // Out of memory, or the refusal's handler failed: the listener goes on.
                }
            } else if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // The pending client stays queued; try again once descriptors may be free.
                if (poll(&waits[1], 1, AcceptBackOffMs) > 0)
                    return;
            }
        }
    }
};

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
        RaiseDescriptorLimit();
        Core->MaxConnections = ConnectionLimit;
        Core->FrameTimeLimit = FrameLimit;
        Core->BusyPollTime = BusyPoll;
        Core->LastRefusal.reset();
        auto listener = std::make_unique<TListener>(Port);
        ListeningPort = LocalPort(listener->Socket);
        Core->ActiveState->store(true);
        listener->Thread = std::thread([listener = listener.get(), core = Core] { listener->Run(core); });
        Listener = std::move(listener);
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + TerminateWait;
    Core->ActiveState->store(false);
    Listener.reset();
    Core->CloseAll();
    Core->WaitForThreads(deadline, WhileWaiting);
}

size_t TTcpServer::ConnectionCount() const
{
    std::lock_guard lock(Core->Mutex);
    return Core->Connections.size();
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
