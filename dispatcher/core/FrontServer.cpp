#include "dispatcher/core/FrontServer.h"

#include "common/net/ListeningSocket.h"

#include <algorithm>
#include <sys/socket.h>
#include <unistd.h>

TFrontServer::TFrontServer(
    uint16_t Port, size_t Workers, size_t MaxConnections, const TFrontContext& Context, TRefuseEvent OnRefuse)
    : MaxConnections(MaxConnections)
    , OnRefuse(std::move(OnRefuse))
    , Listener(Port)
{
    for (size_t i = 0; i < std::max<size_t>(Workers, 1); ++i)
        this->Workers.push_back(std::make_unique<TFrontWorker>(Context));
    Listener.Start(SOCK_NONBLOCK, [this](int Socket) { Place(Socket); });
}

TFrontServer::~TFrontServer() = default;

size_t TFrontServer::ConnectionCount() const
{
    size_t count = 0;
    for (const auto& worker : Workers)
        count += worker->Load();
    return count;
}

uint64_t TFrontServer::RequestCount() const
{
    uint64_t count = 0;
    for (const auto& worker : Workers)
        count += worker->RequestCount();
    return count;
}

void TFrontServer::Place(int Socket)
{
    if (ConnectionCount() >= MaxConnections) {
        close(Socket);
        if (const auto line = Refusals.Refused(MaxConnections); line && OnRefuse)
            OnRefuse(*line);
        return;
    }
    TuneAcceptedSocket(Socket);
    const auto least = std::min_element(
        Workers.begin(), Workers.end(), [](const auto& A, const auto& B) { return A->Load() < B->Load(); });
    (*least)->Adopt(Socket);
}
