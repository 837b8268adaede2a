/*
 * Sockets from the listener and secured ones passed to Adopt meet in Place, which weighs the
 * workers' summed connection counts against the cap, then hands the socket to a worker or closes
 * it. No total is kept here: the sums are read afresh from the workers' atomics.
 */
#include "dispatcher/core/FrontServer.h"

#include "common/net/ListeningSocket.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/socket.h>
#include <utility>

TFrontServer::TFrontServer(uint16_t Port, const std::string& Address, size_t Workers, const TConnectionCap& Cap,
    size_t Reserve, const TFrontContext& Context, TRefuseEvent OnRefuse)
    // The limit is raised before the cap that follows it is taken.
    : MaxConnections((RaiseDescriptorLimit(), EffectiveCap(Cap.MaxConnections, Reserve)))
    , WhenFull(Cap.WhenFull)
    , OnRefuse(std::move(OnRefuse))
    , Listener(Port, Address)
{
    // Even with Workers 0 one is made, since Place dereferences what min_element finds.
    for (size_t i = 0; i < std::max<size_t>(Workers, 1); ++i)
        this->Workers.push_back(std::make_unique<TFrontWorker>(Context));
    // Started last, as Place may run at once and needs the workers.
    Listener.Start(SOCK_NONBLOCK, [this](TFileDescriptor Socket) { Place(std::move(Socket)); });
}

TFrontServer::~TFrontServer() = default;

size_t TFrontServer::ConnectionCount() const
{
    size_t count = 0;
    for (const auto& worker : Workers)
        count += worker->ConnectionCount();
    return count;
}

uint64_t TFrontServer::RequestCount() const
{
    uint64_t count = 0;
    for (const auto& worker : Workers)
        count += worker->RequestCount();
    return count;
}

void TFrontServer::Adopt(TFileDescriptor Socket, TSecuredPeer Peer)
{
    // The workers read and write without waiting.
    fcntl(Socket.Get(), F_SETFL, fcntl(Socket.Get(), F_GETFL) | O_NONBLOCK);
    Place(std::move(Socket), std::move(Peer));
}

void TFrontServer::Place(TFileDescriptor Socket, std::optional<TSecuredPeer> Secured)
{
    // Held until the worker's Adopt has raised its count: with 99 of 100 served, a second caller
    // then sees 100, not 99.
    const std::lock_guard lock(PlaceLock);
    if (ConnectionCount() < MaxConnections) {
        TuneAcceptedSocket(Socket.Get());
        const auto least = std::min_element(Workers.begin(), Workers.end(),
            [](const auto& A, const auto& B) { return A->ConnectionCount() < B->ConnectionCount(); });
        (*least)->Adopt(std::move(Socket), false, std::move(Secured));
        return;
    }
    const auto idlest = std::min_element(Workers.begin(), Workers.end(),
        [](const auto& A, const auto& B) { return A->IdlestSince() < B->IdlestSince(); });
    if (WhenFull == TWhenFull::Refuse || (*idlest)->IdlestSince() == TIdleFronts::None) {
        Socket.Reset();
        Tell(Refusals.Refused(MaxConnections));
        return;
    }
    // The count passes the cap until the worker's loop closes its idlest: at 100 of 100 it reads
    // 101 meanwhile.
    TuneAcceptedSocket(Socket.Get());
    (*idlest)->Adopt(std::move(Socket), true, std::move(Secured));
    Tell(Refusals.Evicted(MaxConnections));
}

void TFrontServer::Tell(const std::optional<std::string>& Line) const
{
    // Runs under PlaceLock, so OnRefuse must not call Adopt on the same thread.
    if (Line && OnRefuse)
        OnRefuse(*Line);
}
