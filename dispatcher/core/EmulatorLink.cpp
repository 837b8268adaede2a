#include "dispatcher/core/EmulatorLink.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>

TEmulatorLink::TEmulatorLink(uint16_t Port, int Epoll, std::span<uint8_t> Scratch, TLinkOwner& Owner)
    : Port(Port)
    , Epoll(Epoll)
    , Scratch(Scratch)
    , Owner(Owner)
{
}

void TEmulatorLink::Send(TFrontRequest& Request, std::span<const uint8_t> Frame)
{
    if (State == TState::Closed && !Connect()) {
        Owner.Failed(Request, TExchangeStage::NotConnected);
        return;
    }
    uint16_t id = 0;
    if (!TakeId(id)) {
        Drop();
        Owner.Failed(Request, TExchangeStage::Connected);
        return;
    }
    const size_t start = Output.size();
    Output.insert(Output.end(), Frame.begin(), Frame.end());
    PutWord(std::span(Output).subspan(start), TransactionIDOffset, id);
    Queued += Frame.size();
    Request.Link = this;
    Request.LinkId = id;
    Request.EndOffset = Queued;
    Pending.emplace(id, TWaiting { &Request, Frame[UnitIDOffset], Frame[FunctionCodeOffset] });
}

void TEmulatorLink::Flush()
{
    if (State != TState::Open || Output.empty())
        return;
    const ssize_t sent = send(Socket.Get(), Output.data(), Output.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        Drop();
        return;
    }
    if (sent > 0) {
        Output.erase(Output.begin(), Output.begin() + sent);
        Written += static_cast<uint64_t>(sent);
    }
    Watch(!Output.empty());
}

void TEmulatorLink::Abandon(TFrontRequest& Request)
{
    Pending.at(Request.LinkId).Request = nullptr;
    Request.Link = nullptr;
    ++Abandoned;
    // Answers that never come (the emulator answers some requests with nothing) would
    // otherwise hold their identifiers for as long as the connection lives.
    if (Abandoned >= AbandonedLimit && Pending.size() == Abandoned)
        Drop();
}

TExchangeStage TEmulatorLink::StageOf(const TFrontRequest& Request) const
{
    if (State == TState::Connecting)
        return TExchangeStage::NotConnected;
    return Request.EndOffset <= Written ? TExchangeStage::Sent : TExchangeStage::Connected;
}

void TEmulatorLink::Expire(TFrontRequest& Request)
{
    if (State == TState::Connecting) {
        Drop();
        return;
    }
    const TExchangeStage stage = StageOf(Request);
    Abandon(Request);
    Owner.Failed(Request, stage);
}

void TEmulatorLink::OnEvents(uint32_t Events)
{
    if (State == TState::Connecting) {
        FinishConnect();
        return;
    }
    if (State != TState::Open)
        return;
    if ((Events & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0)
        Receive();
    if ((Events & EPOLLOUT) != 0)
        Flush();
}

bool TEmulatorLink::Connect()
{
    Socket.Reset(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!Socket)
        return false;
    const int on = 1;
    setsockopt(Socket.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(Port);
    const bool done = connect(Socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    epoll_event event { done ? uint32_t { EPOLLIN } : uint32_t { EPOLLOUT },
        { .ptr = static_cast<TEpollTarget*>(this) } };
    if ((!done && errno != EINPROGRESS) || epoll_ctl(Epoll, EPOLL_CTL_ADD, Socket.Get(), &event) != 0) {
        Socket.Reset();
        return false;
    }
    State = done ? TState::Open : TState::Connecting;
    Writing = !done;
    Answers.emplace(Scratch.size());
    return true;
}

void TEmulatorLink::FinishConnect()
{
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(Socket.Get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
        Drop();
        return;
    }
    State = TState::Open;
    Watch(false);
    Flush();
}

void TEmulatorLink::Receive()
{
    for (;;) {
        const ssize_t received = recv(Socket.Get(), Scratch.data(), Scratch.size(), MSG_DONTWAIT);
        if (received <= 0) {
            if (received == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                Drop();
            return;
        }
        Answers->Feed(Scratch.first(static_cast<size_t>(received)));
        std::span<const uint8_t> frame;
        while (Answers->Next(frame, [this](std::span<const uint8_t> Header) { return Holds(Header); })) {
            const auto entry = Pending.find(GetWord(frame, TransactionIDOffset));
            TFrontRequest* request = entry->second.Request;
            Pending.erase(entry);
            if (request == nullptr) {
                --Abandoned; // its request gave up; the identifier is free again
                continue;
            }
            request->Link = nullptr;
            Owner.Answered(*request, frame);
            // Answered may have closed the connection (a master gone, its link with it).
            if (State != TState::Open)
                return;
        }
        // Nothing is sent that these bytes could answer: a stray tail, or the start of one.
        if (Pending.empty())
            Answers->Clear();
        // A short read has emptied the socket: asking again would only say so.
        if (static_cast<size_t>(received) < Scratch.size())
            return;
    }
}

bool TEmulatorLink::Holds(std::span<const uint8_t> Header) const
{
    const auto entry = Pending.find(GetWord(Header, TransactionIDOffset));
    if (entry == Pending.end())
        return false;
    const uint8_t function = Header[FunctionCodeOffset];
    return Header[UnitIDOffset] == entry->second.Unit
        && (function == entry->second.Function || function == (entry->second.Function | 0x80));
}

void TEmulatorLink::Watch(bool Write)
{
    if (Write == Writing)
        return;
    Writing = Write;
    epoll_event event { Write ? uint32_t { EPOLLIN | EPOLLOUT } : uint32_t { EPOLLIN },
        { .ptr = static_cast<TEpollTarget*>(this) } };
    epoll_ctl(Epoll, EPOLL_CTL_MOD, Socket.Get(), &event);
}

bool TEmulatorLink::TakeId(uint16_t& Id)
{
    // NextId wraps from 65535 to 0. The counter is wider than the identifier, since a 16-bit one
    // could never pass UINT16_MAX and end the loop.
    for (size_t tried = 0; tried <= UINT16_MAX; ++tried) {
        Id = NextId++;
        if (!Pending.contains(Id))
            return true;
    }
    return false;
}

void TEmulatorLink::Drop()
{
    std::vector<std::pair<TFrontRequest*, TExchangeStage>> failed;
    for (const auto& [id, waiting] : Pending)
        if (waiting.Request != nullptr)
            failed.emplace_back(waiting.Request, StageOf(*waiting.Request));
    Socket.Reset(); // leaves the epoll set with it
    State = TState::Closed;
    Writing = false;
    Output.clear();
    Queued = 0;
    Written = 0;
    Pending.clear();
    Abandoned = 0;
    for (const auto& [request, stage] : failed) {
        request->Link = nullptr;
        Owner.Failed(*request, stage);
    }
}
