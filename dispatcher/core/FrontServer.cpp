#include "dispatcher/core/FrontServer.h"

#include "common/base/Translation.h"
#include "common/net/ListeningSocket.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Out of descriptors: accepting again at once would only fail again.
constexpr int AcceptBackOffMs = 100;
// Refusals closer together than this make one burst, which gets one log line.
constexpr auto RefusalQuietTime = 10s;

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
