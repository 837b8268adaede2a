#pragma once
// One thread of the dispatch server's front: it serves the front connections it was
// given and reaches every emulator over links of its own, all from one epoll loop, so
// nothing on the way of a request waits for a lock or for another thread.
//
// The life of one request:
//  1. TFrontServer::Place deals the master's connection to the least busy worker: Adopt
//     queues it and wakes the loop, whose TakeAdopted adds it to the epoll set.
//  2. Run's epoll_wait reports the master's bytes; Serve has Receive feed them to the
//     connection's MBAP framer.
//  3. TakeFrames takes each complete frame while the connection's share has room
//     (ClockFrame times a frame begun but not complete).
//  4. TakeRequest routes the frame by its unit. No emulator, or one with too many requests
//     under way (TEmulatorClient::Admit): no answer, as an absent slave stays silent and
//     the master's own time limit applies. Else the request takes its place in its
//     connection's order, and its AnswerTimeout starts.
//  5. PickLink chooses one of the worker's links to the emulator; TEmulatorLink::Send
//     queues the frame under the link's own transaction identifier, and FlushAll writes
//     each link's queue in one send at the end of the turn.
//  6. TEmulatorLink::Receive matches the answer to its request by that identifier and
//     calls Answered: at the head of its connection it goes out at once (PutAnswer puts
//     the master's identifier back), else it waits for Deliver to reach it.
//  7. No answer in time: ExpireRequests has TEmulatorLink::Expire call Failed, and Deliver
//     passes over the request with no answer.
//  8. LogOutcome adds the request's steps to the turn's lines; FlushAll has FlushFront
//     send the connection's answers in one send, and Run hands the lines to ShowLines.
//
// Each complete frame of a front connection is routed by its unit and queued on a link
// of the unit's emulator; what the loop took in during one iteration goes out in one send per
// link, and the answers go back in one send per front connection. A connection gets its
// answers in the order of its requests (as from one slave): an answer that overtook an
// earlier request waits for that one's answer or time limit. A connection has a share of
// requests under way; beyond it the master is read on as its answers go out. A request
// gets no answer when it finds no emulator, when its emulator has too many requests under
// way or cannot be reached, and when no answer comes within TEmulatorClient::AnswerTimeout
// of its being routed (a frame held back by its connection's share is routed later),
// counted for each request on its own.
//
// A connection whose begun frame is not complete within FrameTimeLimit of the receive
// that brought its first bytes is closed, so masters that send half a frame and stop
// cannot hold descriptors for ever. The worker keeps its connections with no request under
// way in the order they fell idle (TIdleFronts): a connection handed over to make room
// closes the one idle longest first.
//
// Right after anything happened the loop looks for more without sleeping, for at most
// BusyPoll, since a master or an emulator in a closed loop answers within microseconds,
// if it gets one of the process's few poll slots (TBusyPollSlot): many polling workers
// would take the CPUs the masters and the emulators need, and a look that finds nothing
// lets a thread that is ready on the same CPU run first. An idle worker sleeps. The steps
// of each request are logged, while "View request" is on, through ShowLines, to which the
// lines of one iteration go in order.
#include "common/base/FileDescriptor.h"
#include "common/net/BusyPollSlot.h"
#include "common/net/TcpConnection.h"
#include "common/net/TrafficCapture.h"
#include "common/runtime/EventLog.h"
#include "dispatcher/core/EmulatorClient.h"
#include "dispatcher/core/EmulatorLink.h"
#include "dispatcher/core/FrontRequest.h"
#include "dispatcher/core/IdleFronts.h"
#include "dispatcher/core/UnknownUnits.h"
#include "modbus/wire/RoleTable.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

/// What the workers of one run share; it outlives them.
struct TFrontContext {
    std::shared_ptr<const TEmulatorClientList> Clients; ///< the run's emulators
    const TEventLog* EventLog = nullptr; ///< asked whether "View request" is on
    /// Takes the request lines of one loop iteration, in order, on the worker's thread.
    std::function<void(std::vector<std::string> Lines)> ShowLines;
    size_t LinksPerEmulator = 1; ///< connections of each worker to each emulator
    std::chrono::microseconds BusyPoll { 0 }; ///< how long an active loop keeps looking
    std::shared_ptr<TTrafficCapture> Capture; ///< where requests and answers are recorded; none records nothing
    /// How long a begun frame may take to arrive in full before its connection is closed.
    std::chrono::milliseconds FrameTimeLimit { DefaultFrameTimeLimit };
    /// What the masters of secured connections may do, by their roles; plain ones are not asked.
    std::shared_ptr<const TRoleTable> Roles = std::make_shared<const TRoleTable>();
    /// Takes the line of a secured master's request that its role may not send, on the
    /// worker's thread; logged whether or not "View request" is on.
    std::function<void(std::string Line)> ShowForbidden;
    /// What a request for a unit that no row serves is answered.
    TUnknownUnitAnswer UnknownUnits = TUnknownUnitAnswer::None;
};

class TFrontWorker final : public TLinkOwner {
public:
    /// Starts the worker's thread, serving no connection yet.
    explicit TFrontWorker(const TFrontContext& Context);
    /// Ends every connection of the worker, untold, and its thread.
    ~TFrontWorker();
    TFrontWorker(const TFrontWorker&) = delete;
    TFrontWorker& operator=(const TFrontWorker&) = delete;

    /// Hands the worker an accepted, non-blocking connection to serve; with MakeRoom it
    /// first closes its connection idle longest, if it still has one. Secured names the
    /// master of a connection that a secured listener hands over. Any thread.
    void Adopt(TFileDescriptor Socket, bool MakeRoom = false, std::optional<TSecuredPeer> Secured = {});
    /// The connections adopted and not ended yet; any thread.
    size_t ConnectionCount() const { return Connections.load(std::memory_order_relaxed); }
    /// Since when its connection idle longest has been idle (steady clock, ns), or
    /// TIdleFronts::None; any thread.
    int64_t IdlestSince() const { return Idle.IdlestSince(); }
    /// The requests taken since the worker started; any thread.
    uint64_t RequestCount() const { return Requests.load(std::memory_order_relaxed); }

    /// A front connection's events; on the worker's thread.
    void Serve(TFrontConnection& Front, uint32_t Events);

private:
    /// The emulator of a unit, and this worker's links to it (opened on first use).
    struct TRoute {
        TEmulatorClient* Client = nullptr;
        std::vector<std::unique_ptr<TEmulatorLink>> Links;
        size_t Next = 0;
    };
    /// When a request's time is up, found again by its connection and place.
    struct TTimer {
        std::chrono::steady_clock::time_point Deadline;
        uint64_t FrontId;
        uint64_t Sequence;
    };
    class TWake;

    void Run();
    /// Takes the connections handed over since the last time.
    void TakeAdopted();
    /// How long the next wait may sleep, in ms (-1: no limit); 0 while the loop polls,
    /// which it does holding one of the process's poll slots.
    int WaitTime(std::chrono::steady_clock::time_point LastEvent);
    /// Request's answer came: relayed in its connection's order.
    void Answered(TFrontRequest& Request, std::span<const uint8_t> Answer) override;
    /// Request will get no answer.
    void Failed(TFrontRequest& Request, TExchangeStage Stage) override;
    /// Routes the complete frames of Front that its share of requests has room for.
    void TakeFrames(TFrontConnection& Front);
    /// Takes the frames left waiting by the connections that have room again.
    void ResumeFronts();
    /// Routes one complete frame of Front.
    void TakeRequest(TFrontConnection& Front, std::span<const uint8_t> Frame);
    /// Answers Frame with ExceptionCode from here, in its connection's order.
    void AnswerHere(TFrontConnection& Front, std::span<const uint8_t> Frame, uint8_t ExceptionCode);
    /// One of Route's links, opened on first use.
    TEmulatorLink& PickLink(TRoute& Route);
    /// Marks Request over, no longer counted against its emulator.
    void Finish(TFrontRequest& Request, TExchangeStage Stage);
    /// Relays the answers and logs the failures at the head of Front's requests.
    void Deliver(TFrontConnection& Front);
    /// Queues Answer for Front under Request's identifier.
    void PutAnswer(TFrontConnection& Front, const TFrontRequest& Request, std::span<const uint8_t> Answer);
    /// Logs the steps of a request that is over, after its answer was queued if it has one.
    void LogOutcome(const TFrontConnection& Front, const TFrontRequest& Request);
    /// Fails every request whose time is up.
    void ExpireRequests();
    /// Closes every connection whose begun frame's time is up.
    void ExpireFrames();
    /// Starts or stops Front's frame clock after its frames were taken; FrameTaken says
    /// whether any was, so that what is left begins a frame of its own.
    void ClockFrame(TFrontConnection& Front, bool FrameTaken);
    /// Puts Front in or out of the idle list as it has a request under way or not; one
    /// that falls idle does so at Since.
    void UpdateIdle(TFrontConnection& Front, std::chrono::steady_clock::time_point Since);
    void UpdateIdle(TFrontConnection& Front) { UpdateIdle(Front, Now); }
    /// Reads what the master sent and takes its frames.
    void Receive(TFrontConnection& Front, uint32_t Events);
    /// Writes what waits for each link and each connection touched this iteration.
    void FlushAll();
    /// Writes Front's answers; reading pauses while the master does not take them.
    void FlushFront(TFrontConnection& Front);
    /// Ends Front: its requests are abandoned untold; it is freed at the end of the iteration.
    void CloseFront(TFrontConnection& Front);
    /// Sets the events waited for on Front, when they change.
    void WatchFront(TFrontConnection& Front);
    /// Formats Text with Args into the iteration's lines.
    template <class... TArgs> void Log(const char* Text, TArgs... Args);

    const TFrontContext& Context;
    const TFileDescriptor Epoll;
    const TFileDescriptor WakeHandle;
    std::unique_ptr<TWake> Wake;
    std::atomic<bool> Stopping { false };
    std::atomic<size_t> Connections { 0 };
    std::atomic<uint64_t> Requests { 0 };
    std::mutex AdoptLock;
    /// A socket handed over, whether it must make room, and when it was accepted.
    struct TAdoption {
        TFileDescriptor Socket;
        bool MakeRoom = false;
        std::chrono::steady_clock::time_point Accepted;
        std::optional<TSecuredPeer> Secured;
    };
    /// Guarded by AdoptLock.
    std::vector<TAdoption> Adopted;
    std::unordered_map<uint64_t, std::unique_ptr<TFrontConnection>> Fronts;
    uint64_t NextFrontId = 0;
    std::array<TRoute, 256> Routes;
    std::deque<TTimer> Timers; ///< by deadline, since every request gets the same time
    /// When a connection's begun frame may be due.
    struct TFrameTimer {
        std::chrono::steady_clock::time_point Deadline;
        uint64_t FrontId;
        /// The earliest deadline first.
        bool operator<(const TFrameTimer& Other) const { return Deadline > Other.Deadline; }
    };
    /// Connections with a begun frame, by deadline.
    std::priority_queue<TFrameTimer> FrameTimers;
    TIdleFronts Idle;
    std::vector<TFrontConnection*> Touched; ///< connections with answers to write
    std::vector<TEmulatorLink*> TouchedLinks; ///< links with requests to write
    std::vector<TFrontConnection*> Resuming; ///< connections with frames and room again
    std::vector<uint64_t> Ended; ///< connections to free at the end of the iteration
    std::vector<std::string> Lines; ///< the iteration's request lines
    std::chrono::steady_clock::time_point Now; ///< when the iteration's events came
    std::optional<TBusyPollSlot> PollSlot; ///< held while the loop polls
    std::array<uint8_t, 16384> Scratch; ///< each receive's bytes
    std::thread Thread; ///< last: it starts with everything above in place
};
