#include "dispatcher/core/FrontServer.h"

#include "common/base/Translation.h"
#include "common/net/TcpConnection.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Out of descriptors: accepting again at once would only fail again.
constexpr int AcceptBackOffMs = 100;
// Refusals closer together than this make one burst, which gets one log line.
constexpr auto RefusalQuietTime = 10s;

void SetOption(int Socket, int Level, int Name, int Value)
{
    setsockopt(Socket, Level, Name, &Value, sizeof Value);
}

[[noreturn]] void ThrowListenError(uint16_t Port, int Error)
{
    throw ESocketError(Format(Tr("Cannot open TCP port %u: %s"), unsigned(Port), std::strerror(Error)));
}

// A socket of Family listening at Address, or -1 with errno set.
int ListenAt(int Family, const void* Address, socklen_t Size)
{
    const int socket = ::socket(Family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return -1;
    SetOption(socket, SOL_SOCKET, SO_REUSEADDR, 1);
    if (Family == AF_INET6)
        SetOption(socket, IPPROTO_IPV6, IPV6_V6ONLY, 0);
    if (bind(socket, static_cast<const sockaddr*>(Address), Size) == 0 && listen(socket, SOMAXCONN) == 0)
        return socket;
    const int error = errno;
    close(socket);
    errno = error;
    return -1;
}

// Both families on one socket where the system has IPv6, plain IPv4 otherwise.
int OpenListeningSocket(uint16_t Port)
{
    sockaddr_in6 v6 {};
    v6.sin6_family = AF_INET6;
    v6.sin6_addr = in6addr_any;
    v6.sin6_port = htons(Port);
    const int dual = ListenAt(AF_INET6, &v6, sizeof v6);
    if (dual >= 0)
        return dual;
    if (errno != EAFNOSUPPORT && errno != EADDRNOTAVAIL)
        ThrowListenError(Port, errno);
    sockaddr_in v4 {};
    v4.sin_family = AF_INET;
    v4.sin_addr.s_addr = htonl(INADDR_ANY);
    v4.sin_port = htons(Port);
    const int single = ListenAt(AF_INET, &v4, sizeof v4);
    if (single < 0)
        ThrowListenError(Port, errno);
    return single;
}

static_assert(offsetof(sockaddr_in, sin_port) == offsetof(sockaddr_in6, sin6_port));

uint16_t LocalPort(int Socket)
{
    // Both families keep the port at the same place, right after the family.
    sockaddr_in6 address {};
    socklen_t size = sizeof address;
    getsockname(Socket, reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin6_port);
}

// Keep-alive finds masters that vanished without a word within a few minutes; answers go
// out at once instead of waiting to be merged with the next.
void TuneAcceptedSocket(int Socket)
{
    SetOption(Socket, SOL_SOCKET, SO_KEEPALIVE, 1);
    SetOption(Socket, IPPROTO_TCP, TCP_KEEPIDLE, 60);
    SetOption(Socket, IPPROTO_TCP, TCP_KEEPINTVL, 10);
    SetOption(Socket, IPPROTO_TCP, TCP_KEEPCNT, 6);
    SetOption(Socket, IPPROTO_TCP, TCP_NODELAY, 1);
}

// Every connection holds a descriptor; a soft limit of 1024 would turn masters away long
// before the connection cap does.
void RaiseDescriptorLimit()
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

TFrontServer::TFrontServer(
    uint16_t Port, size_t Workers, size_t MaxConnections, const TFrontContext& Context, TRefuseEvent OnRefuse)
    : MaxConnections(MaxConnections)
    , OnRefuse(std::move(OnRefuse))
    , Socket((RaiseDescriptorLimit(), OpenListeningSocket(Port)))
{
    if (pipe2(Wake, O_CLOEXEC) != 0) {
        const int error = errno;
        close(Socket);
        ThrowListenError(Port, error);
    }
    ListeningPort = LocalPort(Socket);
    try {
        for (size_t i = 0; i < std::max<size_t>(Workers, 1); ++i)
            this->Workers.push_back(std::make_unique<TFrontWorker>(Context));
    } catch (...) {
        this->Workers.clear();
        close(Wake[0]);
        close(Wake[1]);
        close(Socket);
        throw;
    }
    Listener = std::thread([this] { Listen(); });
}

TFrontServer::~TFrontServer()
{
    const char stop = 0;
    while (write(Wake[1], &stop, 1) < 0 && errno == EINTR) { }
    Listener.join();
    close(Socket);
    close(Wake[0]);
    close(Wake[1]);
    Workers.clear();
}

size_t TFrontServer::ConnectionCount() const
{
    size_t count = 0;
    for (const auto& worker : Workers)
        count += worker->Load();
    return count;
}

void TFrontServer::Listen()
{
    pollfd waits[2] = { { Socket, POLLIN, 0 }, { Wake[0], POLLIN, 0 } };
    for (;;) {
        if (poll(waits, 2, -1) < 0)
            continue; // only EINTR can get here
        if (waits[1].revents != 0)
            return;
        if ((waits[0].revents & POLLIN) == 0)
            continue;
        const int socket = accept4(Socket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (socket >= 0) {
            try {
                Place(socket);
            } catch (...) {
                // Out of memory, or the refusal's handler failed: the listener goes on.
            }
        } else if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            // The pending master stays queued; try again once descriptors may be free.
            if (poll(&waits[1], 1, AcceptBackOffMs) > 0)
                return;
        }
    }
}

void TFrontServer::Place(int Socket)
{
    if (ConnectionCount() >= MaxConnections) {
        close(Socket);
        const auto now = std::chrono::steady_clock::now();
        const bool burstBegins = !LastRefusal || now - *LastRefusal >= RefusalQuietTime;
        LastRefusal = now;
        if (burstBegins && OnRefuse)
            OnRefuse(Format(Tr("The server already holds %u connections: new connections are refused"),
                static_cast<unsigned>(MaxConnections)));
        return;
    }
    TuneAcceptedSocket(Socket);
    const auto least = std::min_element(
        Workers.begin(), Workers.end(), [](const auto& A, const auto& B) { return A->Load() < B->Load(); });
    (*least)->Adopt(Socket);
}
