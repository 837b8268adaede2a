#include "dispatcher/core/FrontWorker.h"

#include "common/base/Translation.h"
#include "common/net/CaptureLink.h"
#include "common/net/ServerTuning.h"
#include "common/net/TcpConnection.h"
#include "modbus/wire/ModbusFramer.h"

#include <algorithm>
#include <cerrno>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

// One master's connection to the front.
struct TFrontConnection final : TEpollTarget, TIdleLink {
    /// Bytes taken from a master at once: a connection's buffers stay small.
    static constexpr size_t ReceiveLimit = 4096;
    /// Requests of one connection under way at most: a master that sends more at once
    /// is read on as they are answered, so that it alone never meets an emulator's limit.
    static constexpr size_t MaxUnderWay = 64;

    /// Whether the connection has sent, been answered and been written all it will.
    bool Finished() const { return ReadEnded && Requests.empty() && Output.empty() && !FramesLeft; }

    TFrontConnection(TFrontWorker& Worker, TFileDescriptor Socket, uint64_t Id,
        std::shared_ptr<TTrafficCapture> Capture, std::optional<TSecuredPeer> Secured)
        : Worker(Worker)
        , Id(Id)
        , Connection(std::move(Socket), DefaultFrameTimeLimit, {}, std::move(Secured))
        , Capture(std::move(Capture))
    {
    }

    void OnEvents(uint32_t Events) override { Worker.Serve(*this, Events); }

    /// The socket, which Connection owns.
    int Socket() const { return Connection.Handle(); }

    TFrontWorker& Worker;
    const uint64_t Id;
    TTcpConnection Connection; ///< owns the socket; gives the peer's address
    TCaptureLink Capture; ///< every request and answer of the connection, while the capture runs
    TModBusFramer Framer { ReceiveLimit };
    std::deque<TFrontRequest> Requests; ///< under way or waiting to be answered in order
    uint64_t FirstSequence = 0; ///< the number of Requests.front()
    std::vector<uint8_t> Output; ///< answers not written yet
    bool Writing = false; ///< waiting for the master to take Output
    bool ReadEnded = false; ///< the master has sent all it will send
    bool FramesLeft = false; ///< complete frames wait in Framer for room among Requests
    bool Resuming = false; ///< in the worker's list of connections to take frames from
    uint32_t Watched = EPOLLIN; ///< the events epoll waits for
    bool Touched = false; ///< in the worker's list of connections to write
    bool Closing = false;
    bool FrameClock = false; ///< a begun frame's time runs
    std::chrono::steady_clock::time_point FrameDeadline; ///< when the begun frame must be complete
    bool FrameTimed = false; ///< among the worker's frame timers (once at most)
};

// The worker's wake-up: connections to take, or the end.
class TFrontWorker::TWake final : public TEpollTarget {
public:
    explicit TWake(TFrontWorker& Worker)
        : Worker(Worker)
    {
    }

    void OnEvents(uint32_t) override
    {
        uint64_t count = 0;
        while (read(Worker.WakeHandle.Get(), &count, sizeof count) < 0 && errno == EINTR) { }
        Worker.TakeAdopted();
    }

private:
    TFrontWorker& Worker;
};

namespace {

void Signal(int Handle)
{
    const uint64_t one = 1;
    while (write(Handle, &one, sizeof one) < 0 && errno == EINTR) { }
}

} // namespace

TFrontWorker::TFrontWorker(const TFrontContext& Context)
    : Context(Context)
    , Epoll(epoll_create1(EPOLL_CLOEXEC))
    , WakeHandle(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    , Wake(std::make_unique<TWake>(*this))
{
    epoll_event event { EPOLLIN, { .ptr = static_cast<TEpollTarget*>(Wake.get()) } };
    if (!Epoll || !WakeHandle || epoll_ctl(Epoll.Get(), EPOLL_CTL_ADD, WakeHandle.Get(), &event) != 0) {
        const int error = errno;
        throw ESocketError(
            Format(Tr("Cannot start the dispatcher: %s"), std::system_category().message(error).c_str()));
    }
    for (size_t unit = 0; unit < Routes.size(); ++unit)
        Routes[unit].Client = FindEmulatorClientIn(*Context.Clients, static_cast<uint8_t>(unit));
    Thread = std::thread([this] { Run(); });
}

TFrontWorker::~TFrontWorker()
{
    Stopping.store(true);
    Signal(WakeHandle.Get());
    Thread.join();
    Fronts.clear();
    for (auto& route : Routes)
        route.Links.clear();
}

void TFrontWorker::Adopt(TFileDescriptor Socket, bool MakeRoom, std::optional<TSecuredPeer> Secured)
{
    Connections.fetch_add(1, std::memory_order_relaxed);
    {
        std::lock_guard lock(AdoptLock);
        // Idle from its accept, not from when the loop takes it: the loops of the workers
        // wake in any order, and the idlest must be the one accepted first.
        Adopted.push_back({ std::move(Socket), MakeRoom, std::chrono::steady_clock::now(), std::move(Secured) });
    }
    Signal(WakeHandle.Get());
}

void TFrontWorker::TakeAdopted()
{
    std::vector<TAdoption> adoptions;
    {
        std::lock_guard lock(AdoptLock);
        adoptions.swap(Adopted);
    }
    for (auto& [socket, makeRoom, accepted, secured] : adoptions) {
        // One that fell busy meanwhile is not closed: the cap is passed by one until the
        // next connection makes room again.
        if (makeRoom && Idle.Idlest() != nullptr)
            CloseFront(static_cast<TFrontConnection&>(*Idle.Idlest()));
        const uint64_t id = NextFrontId++;
        auto front
            = std::make_unique<TFrontConnection>(*this, std::move(socket), id, Context.Capture, std::move(secured));
        epoll_event event { EPOLLIN, { .ptr = static_cast<TEpollTarget*>(front.get()) } };
        if (epoll_ctl(Epoll.Get(), EPOLL_CTL_ADD, front->Socket(), &event) != 0) {
            Connections.fetch_sub(1, std::memory_order_relaxed);
            continue; // closed with its object
        }
        UpdateIdle(*front, accepted);
        Fronts.emplace(id, std::move(front));
    }
}

void TFrontWorker::Run()
{
    std::array<epoll_event, 64> events;
    Now = std::chrono::steady_clock::now();
    auto lastEvent = Now;
    while (!Stopping.load(std::memory_order_relaxed)) {
        const int count = epoll_wait(Epoll.Get(), events.data(), static_cast<int>(events.size()), WaitTime(lastEvent));
        Now = std::chrono::steady_clock::now();
        if (count > 0)
            lastEvent = Now;
        else if (TServerTuning::YieldWhilePolling && PollSlot && *PollSlot)
            sched_yield(); // a look that found nothing: a thread ready on this CPU runs first
        for (int i = 0; i < count; ++i)
            static_cast<TEpollTarget*>(events[static_cast<size_t>(i)].data.ptr)->OnEvents(events[i].events);
        ExpireRequests();
        ExpireFrames();
        ResumeFronts();
        FlushAll();
        for (const uint64_t id : Ended) {
            Fronts.erase(id);
            Connections.fetch_sub(1, std::memory_order_relaxed);
        }
        Ended.clear();
        if (!Lines.empty()) {
            Context.ShowLines(std::move(Lines));
            Lines.clear();
        }
    }
}

int TFrontWorker::WaitTime(std::chrono::steady_clock::time_point LastEvent)
{
    if (Now - LastEvent < Context.BusyPoll) {
        if (!PollSlot)
            PollSlot.emplace();
        if (*PollSlot)
            return 0;
    }
    PollSlot.reset();
    if (Timers.empty() && FrameTimers.empty())
        return -1;
    auto deadline = std::chrono::steady_clock::time_point::max();
    if (!Timers.empty())
        deadline = Timers.front().Deadline;
    if (!FrameTimers.empty())
        deadline = std::min(deadline, FrameTimers.top().Deadline);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Now);
    return static_cast<int>(std::max<int64_t>(left.count(), 0));
}

void TFrontWorker::Serve(TFrontConnection& Front, uint32_t Events)
{
    Receive(Front, Events);
    if (!Front.Closing)
        UpdateIdle(Front);
}

void TFrontWorker::Receive(TFrontConnection& Front, uint32_t Events)
{
    if (Front.Closing)
        return;
    if ((Events & (EPOLLHUP | EPOLLERR)) != 0) {
        CloseFront(Front); // nothing can reach the master any more
        return;
    }
    if ((Events & EPOLLOUT) != 0)
        FlushFront(Front);
    if ((Events & EPOLLIN) == 0 || Front.Writing || Front.ReadEnded || Front.FramesLeft || Front.Closing)
        return;
    const ssize_t received = recv(Front.Socket(), Scratch.data(), TFrontConnection::ReceiveLimit, MSG_DONTWAIT);
    if (received < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            CloseFront(Front);
        return;
    }
    if (received == 0) {
        // The master has stopped sending; what it asked for is still answered.
        Front.ReadEnded = true;
        WatchFront(Front);
        if (Front.Finished())
            CloseFront(Front);
        return;
    }
    Front.Framer.Feed(std::span(Scratch).first(static_cast<size_t>(received)));
    TakeFrames(Front);
}

void TFrontWorker::TakeFrames(TFrontConnection& Front)
{
    Front.FramesLeft = false;
    std::span<const uint8_t> frame;
    bool taken = false;
    while (!Front.Closing) {
        if (Front.Requests.size() >= TFrontConnection::MaxUnderWay) {
            Front.FramesLeft = true;
            break;
        }
        const TFrameStatus status = Front.Framer.Next(frame);
        if (status == TFrameStatus::NeedMore)
            break;
        if (status == TFrameStatus::Broken) {
            CloseFront(Front);
            return;
        }
        TakeRequest(Front, frame);
        taken = true;
    }
    if (Front.Closing)
        return;
    WatchFront(Front);
    ClockFrame(Front, taken);
}

void TFrontWorker::ClockFrame(TFrontConnection& Front, bool FrameTaken)
{
    // Frames left waiting for room are ours to take, not the master's to finish.
    if (Front.FramesLeft || Front.Framer.Held() == 0) {
        Front.FrameClock = false;
        return;
    }
    // A frame's clock runs from the receive that brought its first bytes, however slowly
    // the rest trickles in.
    if (Front.FrameClock && !FrameTaken)
        return;
    Front.FrameClock = true;
    Front.FrameDeadline = Now + Context.FrameTimeLimit;
    // One timer per connection: one that finds the deadline moved on is set again then.
    if (!Front.FrameTimed) {
        Front.FrameTimed = true;
        FrameTimers.push({ Front.FrameDeadline, Front.Id });
    }
}

void TFrontWorker::ExpireFrames()
{
    while (!FrameTimers.empty() && FrameTimers.top().Deadline <= Now) {
        const TFrameTimer timer = FrameTimers.top();
        FrameTimers.pop();
        const auto entry = Fronts.find(timer.FrontId);
        if (entry == Fronts.end() || entry->second->Closing)
            continue;
        TFrontConnection& front = *entry->second;
        front.FrameTimed = false;
        if (!front.FrameClock)
            continue;
        if (front.FrameDeadline > Now) {
            front.FrameTimed = true;
            FrameTimers.push({ front.FrameDeadline, front.Id });
            continue;
        }
        CloseFront(front); // the master began a frame and stopped
    }
}

void TFrontWorker::UpdateIdle(TFrontConnection& Front, std::chrono::steady_clock::time_point Since)
{
    const bool idle = Front.Requests.empty() && Front.Output.empty() && Front.Framer.Held() == 0;
    if (idle && !Front.Idle)
        Idle.Add(Front, std::chrono::duration_cast<std::chrono::nanoseconds>(Since.time_since_epoch()).count());
    else if (!idle && Front.Idle)
        Idle.Remove(Front);
}

void TFrontWorker::TakeRequest(TFrontConnection& Front, std::span<const uint8_t> Frame)
{
    Front.Capture.Record(Front.Connection, true, Frame);
    // Only this thread writes it: no read-modify-write needed.
    Requests.store(Requests.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    const int unit = Frame[UnitIDOffset];
    const bool viewing = Context.EventLog->ViewRequest();
    if (viewing)
        Log(N_("[Unit %d] Request detected from %s"), unit, Front.Connection.PeerIP().c_str());
    if (const std::string* role = Front.Connection.Role(); role != nullptr && !Context.Roles->Allows(*role, Frame)) {
        Context.ShowForbidden(
            Format(Tr("[Unit %d] Refused: exception 1 to %s / Function %d: not allowed for role \"%s\""), unit,
                Front.Connection.PeerIP().c_str(), int { Frame[FunctionCodeOffset] }, role->c_str()));
        return AnswerHere(Front, Frame, ExceptionIllegalFunction);
    }
    TRoute& route = Routes[static_cast<size_t>(unit)];
    if (route.Client == nullptr) {
        if (const uint8_t code = UnknownUnitException(Context.UnknownUnits); code != 0) {
            if (viewing)
                Log(N_("[Unit %d] No emulator: exception %d answered"), unit, int { code });
            AnswerHere(Front, Frame, code);
        }
        return;
    }
    if (viewing)
        Log(N_("[Unit %d] Emulator found"), unit);
    if (!route.Client->Admit()) {
        if (viewing)
            Log(N_("[Unit %d] Emulator not connected"), unit);
        return;
    }
    const uint64_t sequence = Front.FirstSequence + Front.Requests.size();
    TFrontRequest& request = Front.Requests.emplace_back();
    request.Front = &Front;
    request.Client = route.Client;
    request.OriginalId = GetWord(Frame, TransactionIDOffset);
    request.Unit = static_cast<uint8_t>(unit);
    Timers.push_back({ Now + TEmulatorClient::AnswerTimeout, Front.Id, sequence });
    TEmulatorLink& link = PickLink(route);
    link.Send(request, Frame);
    if (std::find(TouchedLinks.begin(), TouchedLinks.end(), &link) == TouchedLinks.end())
        TouchedLinks.push_back(&link);
}

TEmulatorLink& TFrontWorker::PickLink(TRoute& Route)
{
    if (Route.Links.size() < std::max<size_t>(Context.LinksPerEmulator, 1)) {
        Route.Links.push_back(
            std::make_unique<TEmulatorLink>(Route.Client->Port, Epoll.Get(), Scratch, static_cast<TLinkOwner&>(*this)));
        return *Route.Links.back();
    }
    return *Route.Links[Route.Next++ % Route.Links.size()];
}

void TFrontWorker::AnswerHere(TFrontConnection& Front, std::span<const uint8_t> Frame, uint8_t ExceptionCode)
{
    TFrontRequest& request = Front.Requests.emplace_back();
    request.Front = &Front;
    request.OriginalId = GetWord(Frame, TransactionIDOffset);
    request.Unit = Frame[UnitIDOffset];
    request.Done = true;
    request.Stage = TExchangeStage::Answered;
    request.Answer.assign(Frame.begin(), Frame.begin() + MbapHeaderSize);
    PutWord(request.Answer, RecLengthOffset, ExceptionReplySize - LengthFieldEnd);
    request.Answer.push_back(Frame[FunctionCodeOffset] | ExceptionFlag);
    request.Answer.push_back(ExceptionCode);
    Deliver(Front);
}

void TFrontWorker::Answered(TFrontRequest& Request, std::span<const uint8_t> Answer)
{
    TFrontConnection& front = *Request.Front;
    Finish(Request, TExchangeStage::Answered);
    if (front.Closing)
        return;
    if (&Request != &front.Requests.front()) {
        Request.Answer.assign(Answer.begin(), Answer.end());
        return;
    }
    // The usual case: the answer goes straight out, never stored.
    PutAnswer(front, Request, Answer);
    LogOutcome(front, Request);
    front.Requests.pop_front();
    ++front.FirstSequence;
    Deliver(front);
}

void TFrontWorker::Failed(TFrontRequest& Request, TExchangeStage Stage)
{
    Finish(Request, Stage);
    if (!Request.Front->Closing)
        Deliver(*Request.Front);
}

void TFrontWorker::Finish(TFrontRequest& Request, TExchangeStage Stage)
{
    Request.Done = true;
    Request.Stage = Stage;
    Request.Client->Release();
}

void TFrontWorker::Deliver(TFrontConnection& Front)
{
    while (!Front.Requests.empty() && Front.Requests.front().Done) {
        const TFrontRequest& request = Front.Requests.front();
        if (request.Stage == TExchangeStage::Answered)
            PutAnswer(Front, request, request.Answer);
        LogOutcome(Front, request);
        Front.Requests.pop_front();
        ++Front.FirstSequence;
    }
    // Taken at the end of the iteration: taking them here could fail them here, and so on.
    if (Front.FramesLeft && !Front.Resuming && Front.Requests.size() < TFrontConnection::MaxUnderWay) {
        Front.Resuming = true;
        Resuming.push_back(&Front);
    }
    if (Front.Finished())
        CloseFront(Front);
    else
        UpdateIdle(Front);
}

void TFrontWorker::PutAnswer(TFrontConnection& Front, const TFrontRequest& Request, std::span<const uint8_t> Answer)
{
    const size_t start = Front.Output.size();
    Front.Output.insert(Front.Output.end(), Answer.begin(), Answer.end());
    const auto answer = std::span(Front.Output).subspan(start);
    PutWord(answer, TransactionIDOffset, Request.OriginalId);
    Front.Capture.Record(Front.Connection, false, answer);
    if (!Front.Touched) {
        Front.Touched = true;
        Touched.push_back(&Front);
    }
}

void TFrontWorker::LogOutcome(const TFrontConnection& Front, const TFrontRequest& Request)
{
    // An answer from here reached no emulator.
    if (!Context.EventLog->ViewRequest() || Request.Client == nullptr)
        return;
    const int unit = Request.Unit;
    if (Request.Stage == TExchangeStage::NotConnected) {
        Log(N_("[Unit %d] Emulator not connected"), unit);
        return;
    }
    Log(N_("[Unit %d] Emulator connected"), unit);
    if (Request.Stage < TExchangeStage::Sent)
        return;
    const int port = Request.Client->Port;
    Log(N_("[Unit %d] Request sent to Emulator listening port %d"), unit, port);
    if (Request.Stage < TExchangeStage::Answered)
        return;
    Log(N_("[Unit %d] Answer received from Emulator listening port %d"), unit, port);
    Log(N_("[Unit %d] Answer sent to %s"), unit, Front.Connection.PeerIP().c_str());
}

void TFrontWorker::ExpireRequests()
{
    while (!Timers.empty()) {
        const TTimer timer = Timers.front();
        const auto front = Fronts.find(timer.FrontId);
        if (front == Fronts.end() || front->second->Closing || timer.Sequence < front->second->FirstSequence) {
            Timers.pop_front(); // its connection, or the request, is gone
            continue;
        }
        TFrontRequest& request = front->second->Requests[timer.Sequence - front->second->FirstSequence];
        if (!request.Done && timer.Deadline > Now)
            break;
        Timers.pop_front();
        if (!request.Done)
            request.Link->Expire(request);
    }
}

void TFrontWorker::ResumeFronts()
{
    while (!Resuming.empty()) {
        std::vector<TFrontConnection*> fronts;
        fronts.swap(Resuming);
        for (TFrontConnection* front : fronts) {
            front->Resuming = false;
            if (!front->Closing)
                TakeFrames(*front);
        }
    }
}

void TFrontWorker::FlushAll()
{
    for (TEmulatorLink* link : TouchedLinks)
        link->Flush();
    TouchedLinks.clear();
    // Flushing may end a connection, which touches no other.
    for (TFrontConnection* front : Touched) {
        front->Touched = false;
        if (!front->Closing)
            FlushFront(*front);
    }
    Touched.clear();
}

void TFrontWorker::FlushFront(TFrontConnection& Front)
{
    if (!Front.Output.empty()) {
        const ssize_t sent
            = send(Front.Socket(), Front.Output.data(), Front.Output.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            CloseFront(Front);
            return;
        }
        if (sent > 0)
            Front.Output.erase(Front.Output.begin(), Front.Output.begin() + sent);
    }
    Front.Writing = !Front.Output.empty();
    WatchFront(Front);
    if (Front.Finished())
        CloseFront(Front);
    else
        UpdateIdle(Front);
}

void TFrontWorker::CloseFront(TFrontConnection& Front)
{
    if (Front.Closing)
        return;
    Front.Closing = true;
    if (Front.Idle)
        Idle.Remove(Front);
    // Abandoning one request may close a link, which fails others of this connection.
    for (TFrontRequest& request : Front.Requests)
        if (!request.Done) {
            if (request.Link != nullptr)
                request.Link->Abandon(request);
            if (!request.Done)
                Finish(request, TExchangeStage::Sent);
        }
    epoll_ctl(Epoll.Get(), EPOLL_CTL_DEL, Front.Socket(), nullptr);
    Front.Connection.Close();
    Ended.push_back(Front.Id);
}

void TFrontWorker::WatchFront(TFrontConnection& Front)
{
    // Reading pauses while answers wait for the master or its requests fill their share,
    // and ends with its stream.
    uint32_t events = Front.Writing ? uint32_t { EPOLLOUT } : 0;
    if (!Front.Writing && !Front.ReadEnded && !Front.FramesLeft)
        events |= EPOLLIN;
    if (events == Front.Watched)
        return;
    Front.Watched = events;
    epoll_event event { events, { .ptr = static_cast<TEpollTarget*>(&Front) } };
    epoll_ctl(Epoll.Get(), EPOLL_CTL_MOD, Front.Socket(), &event);
}

template <class... TArgs> void TFrontWorker::Log(const char* Text, TArgs... Args)
{
    Lines.push_back(Format(Tr(Text), Args...));
}
