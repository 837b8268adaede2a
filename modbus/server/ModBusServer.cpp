/*
 * Serves Modbus TCP requests as a slave, with values read and stored through the owner's events.
 * ReceiveFrames cuts a connection's bytes into frames and hands each to Forbid or ServeRequest;
 * the latter plans the response faults and calls RouteRequest, which picks CallFunction for the
 * classic codes or CallOtherFunction for the rest. Answers leave through SendReply or
 * SendException. Connection threads share one TState block with the server object, while buffers,
 * framer and copies of events and faults belong to a connection's TSession. Options must be set
 * before activation because the threads read them without a lock.
 */
#include "modbus/server/ModBusServer.h"

#include "common/base/SharedEvents.h"
#include "common/net/CaptureLink.h"
#include "common/net/ServerTuning.h"
#include "modbus/server/AnswerPath.h"
#include "modbus/server/FrameLog.h"
#include "modbus/server/FunctionAnswers.h"
#include "modbus/server/LastMaster.h"
#include "modbus/server/ReplyBatch.h"
#include "modbus/wire/ModbusFramer.h"
#include "modbus/wire/ModbusUtils.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>

namespace {

// The counters and the pause flag publish no other data, so their atomic operations need no
// ordering against the memory around them.
constexpr auto Relaxed = std::memory_order_relaxed;

// True for the writes 5 and 15 as well as the reads 1 and 2: it tells which number space a code
// addresses, so that MaxNumber picks the coil bound and not the register bound.
bool ReadsBits(uint8_t FunctionCode)
{
    return FunctionCode == FcReadCoils || FunctionCode == FcReadInputBits || FunctionCode == FcWriteSingleCoil
        || FunctionCode == FcWriteMultipleCoils;
}

// The largest quantity of a function code; 0 for the single writes, which have no quantity.
int MaxCount(uint8_t FunctionCode)
{
    // CallFunction relies on the 0 of the default branch: it then takes the count as 1 and does
    // not read the quantity field, where a single write carries its value.
    switch (FunctionCode) {
    case FcReadCoils:
    case FcReadInputBits:
        return MaxReadCoils;
    case FcReadHoldingRegisters:
    case FcReadInputRegisters:
        return MaxReadRegisters;
    case FcWriteMultipleCoils:
        return MaxWriteCoils;
    case FcWriteMultipleRegisters:
        return MaxWriteRegisters;
    default:
        return 0;
    }
}

bool ReadsOrWrites(uint8_t FunctionCode)
{
    // These are the codes that CallFunction can serve by itself. A further code added to the
    // classic set would end in the default branch of its switch and be handled as a register
    // write.
    return TFunctionSet::Classic().Has(FunctionCode);
}

// A restart is the one request a server that listens only still takes.
bool IsRestart(const TModBusRequestBuffer& Request)
{
    // The first data word of a diagnostics request is its sub-function, and sub-function 1
    // restarts communications.
    return Request[FunctionCodeOffset] == FcDiagnostics && GetWord(Request, MBPDataOffset) == 1;
}

// A reply buffer holding the request's header and function code, everything else 0.
TModBusRequestBuffer ReplyTo(const TModBusRequestBuffer& Request)
{
    // The copied header brings the transaction id by which the master matches the answer. It also
    // brings the request's length field, so a caller must put the answer's own length there before
    // SendReply, which takes the frame size from it.
    TModBusRequestBuffer reply {};
    std::copy_n(Request.begin(), FunctionCodeOffset + 1, reply.begin());
    return reply;
}

} // namespace

// Owned through a shared pointer that each connection's step captures too, so a thread still
// running after the server object is gone finds the block alive. It holds no pointer back to the
// server; whether the server is active is read through a shared flag.
struct TModBusServer::TState {
    struct TEvents {
        TModBusCoilReadEvent OnReadCoils;
        TModBusCoilReadEvent OnReadInputBits;
        TModBusRegisterReadEvent OnReadHoldingRegisters;
        TModBusRegisterReadEvent OnReadInputRegisters;
        TModBusCoilWriteEvent OnWriteCoils;
        TModBusRegisterWriteEvent OnWriteRegisters;
        TModBusErrorEvent OnError;
        TModBusInvalidFunctionEvent OnInvalidFunction;
        TModBusFaultEvent OnFault;
        TModBusRefusedEvent OnRefused;
        TModBusForbiddenEvent OnForbidden;
    };

    // The faults in force, replaced whole while connections play them.
    struct TLiveFaults {
        TResponseFaults Faults;
        // Lets ServeRequest skip the fault planning for each request while no fault is configured.
        bool Set = false; ///< any of Faults, the delay included, is on
    };

    // What one connection keeps for the faults and the capture of its requests.
    struct TFaultsAndCapture {
        explicit TFaultsAndCapture(const TState& State)
            : Live(State.LiveFaults)
            , Capture(State.Options.Capture)
        {
        }
        TSharedEvents<TLiveFaults>::TCopy Live;
        // Kept for the life of the session, so whatever the planning carries from one request to
        // the next stays with its connection.
        TConnectionFaults Faults;
        TCaptureLink Capture;
    };

    explicit TState(std::shared_ptr<const std::atomic<bool>> ActiveFlag)
        : Active(std::move(ActiveFlag))
    {
    }

    const std::shared_ptr<const std::atomic<bool>> Active;
    TFrameLog Log;
    std::atomic<bool> Pause { false };
    // Set before activation, read by the connection threads; its Faults are LiveFaults'.
    TModBusServerOptions Options;
    TSharedEvents<TLiveFaults> LiveFaults;
    bool AccessOpen = true; ///< Options.Access holds no rule
    uint32_t MaxInputRegister = DefaultMaxRegister; ///< Options' bound of function 4
    uint32_t MaxInputBit = DefaultMaxCoil; ///< Options' bound of function 2
    // Worked out by SetOptions and tested by RouteRequest. A code that Options.Functions names but
    // that has no answer is missing here, and so gets exception 1.
    TFunctionSet Served = TFunctionSet::Classic(); ///< the codes of Options.Functions the server has an answer for
    std::atomic<uint64_t> NoAnswers { 0 };
    std::atomic<uint64_t> FaultExceptions { 0 };
    std::atomic<uint64_t> FaultCloses { 0 };
    // Indexed by the numeric value of TWireFault, the same order in which FaultCounts hands them
    // out.
    std::array<std::atomic<uint64_t>, WireFaultCount> WireFaults {};
    std::atomic<uint64_t> Requests { 0 };
    TLastMaster LastMaster;
    // The state behind the diagnostic functions, the listen-only mode included. It belongs to this
    // server and is always present, unlike Options.Counters, which the owner may share or leave
    // null.
    TCommCounters Counters;

    // Replaced by Change as a whole; a session looks at its own copy through Current once for each
    // frame, so one frame is served with one set of handlers.
    TSharedEvents<TEvents> Events;

    // Per-connection state of the execute step, made once per connection so that serving
    // requests allocates nothing.
    struct TSession {
        explicit TSession(const TState& State)
            : Events(State.Events)
            , FaultsAndCapture(State)
        {
        }
        std::array<uint8_t, TServerTuning::ReceiveBytes> Received;
        TReplyBatch::TBuffer Replies;
        TModBusFramer Framer { TServerTuning::ReceiveBytes };
        // Raised by each read and lowered by each frame taken. Zero after a read means that the
        // stream stands at a frame boundary, which decides about the frame clock.
        size_t Held = 0; ///< bytes fed to the framer that no complete frame has taken yet
        TSharedEvents<TEvents>::TCopy Events;
        TFaultsAndCapture FaultsAndCapture;
        // Null until the first frame. The same pointer is handed to LastMaster each time, which
        // recognises a repeated master by the pointer and not by the text.
        std::shared_ptr<const std::string> Peer; ///< the master's address, from its first frame
        TRequestCounters::TMasterCounter MasterRequests; ///< with Options.Counters, from its first frame
    };

    // The levels of a request, each calling the next: receive the bytes and cut them into
    // frames, serve one frame through the faults, route it by header and function code,
    // call its function, read or write.
    void ReceiveFrames(TSession& Session, TTcpConnection& Connection);
    void ServeRequest(std::span<const uint8_t> Frame, TConnection& Sender, const TEvents& Handlers,
        TFaultsAndCapture& FaultsAndCapture);
    /// Answers a frame that Role may not send with exception 1.
    void Forbid(std::span<const uint8_t> Frame, const std::string& Role, TConnection& Sender, const TEvents& Handlers,
        TFaultsAndCapture& FaultsAndCapture);
    bool AcceptsHeader(const TModBusRequestBuffer& Request) const;
    /// One above the last number FunctionCode may reach.
    uint32_t MaxNumber(uint8_t FunctionCode) const
    {
        // Functions 4 and 2 are tested first because their tables may have bounds of their own;
        // the other codes share the coil or the register bound.
        if (FunctionCode == FcReadInputRegisters)
            return MaxInputRegister;
        if (FunctionCode == FcReadInputBits)
            return MaxInputBit;
        return ReadsBits(FunctionCode) ? Options.MaxCoil : Options.MaxRegister;
    }
    void RouteRequest(
        const TModBusRequestBuffer& Request, size_t FrameSize, TConnection& Sender, const TEvents& Handlers);
    void RaiseFault(TConnection& Sender, TModBusFault Fault, const TModBusRequestBuffer& Request,
        const TEvents& Handlers, std::atomic<uint64_t>& Count);
    void CallFunction(const TModBusRequestBuffer& Request, TConnection& Sender, const TEvents& Handlers);
    void CallOtherFunction(
        const TModBusRequestBuffer& Request, size_t FrameSize, TConnection& Sender, const TEvents& Handlers);
    void ReadCoils(const TModBusRequestBuffer& Request, int32_t RegNr, int32_t Count, TConnection& Sender,
        const TEvents& Handlers);
    void ReadRegisters(const TModBusRequestBuffer& Request, int32_t RegNr, int32_t Count, TConnection& Sender,
        const TEvents& Handlers);
    void WriteCoils(const TModBusRequestBuffer& Request, int32_t RegNr, int32_t Count, TConnection& Sender,
        const TEvents& Handlers);
    void WriteRegisters(const TModBusRequestBuffer& Request, int32_t RegNr, int32_t Count, TConnection& Sender,
        const TEvents& Handlers);
    void SendReply(const TModBusRequestBuffer& Reply, TConnection& Sender);
    void SendEcho(const TModBusRequestBuffer& Request, TConnection& Sender);
    void SendException(const TModBusRequestBuffer& Request, uint8_t ExceptionCode, TConnection& Sender);
    void Refuse(
        const TModBusRequestBuffer& Request, uint8_t ExceptionCode, TConnection& Sender, const TEvents& Handlers);
};

// One step of a connection: a single read, then all the frames that it completed. Bytes of an
// unfinished frame stay in the session's framer for the next call, so steps of one session must
// not run at the same time.
void TModBusServer::TState::ReceiveFrames(TSession& Session, TTcpConnection& Connection)
{
    // Catches connections accepted during a pause; those already waiting in Read are ended by
    // SetPause.
    if (Pause.load(Relaxed)) {
        Connection.Close();
        return;
    }
    const size_t received = Connection.Read(Session.Received);
    if (received == 0)
        return;
    // Taken before the new bytes are added. Example: a read of 20 bytes holds a 12-byte frame and
    // 8 bytes of the next. Held goes to 20, then 8, and a frame was served, so the clock starts
    // for the new frame. If 2 more bytes come, Held is 10, wasInFrame is true and nothing was
    // served, so the clock runs on untouched. Once the rest arrives, Held is 0 and the clock ends.
    const bool wasInFrame = Session.Held > 0;
    Session.Framer.Feed(std::span(Session.Received).first(received));
    Session.Held += received;
    bool served = false;
    std::span<const uint8_t> frame;
    // Stands in for the connection while the frames of this read are served, so answers to
    // pipelined requests gather in the session's buffer and Send after the loop passes them on.
    TReplyBatch replies(Connection, Session.Replies);
    for (;;) {
        const TFrameStatus status = Session.Framer.Next(frame);
        if (status == TFrameStatus::NeedMore)
            break;
        // The pause is tested again for each frame, so a long run of pipelined requests stops at
        // the next frame boundary. A broken frame ends the connection because the start of the
        // frame after it can no longer be found.
        if (status == TFrameStatus::Broken || Pause.load(Relaxed)) {
            replies.Close();
            return;
        }
        Session.Held -= frame.size();
        served = true;
        // Address and counter are looked up once per connection; later frames reuse the pointers
        // and allocate nothing for them.
        if (!Session.Peer) {
            Session.Peer = std::make_shared<const std::string>(Connection.PeerIP());
            if (Options.Counters)
                Session.MasterRequests = Options.Counters->MasterCounter(*Session.Peer);
        }
        LastMaster.Note(Session.Peer);
        if (Session.MasterRequests)
            Session.MasterRequests->fetch_add(1, Relaxed);
        const std::string* role = Connection.Role();
        // A connection without a role skips the table altogether. For one with a role
        // Options.Roles is dereferenced without a test, so the options must hold a table, if only
        // the empty default one.
        if (role != nullptr && !Options.Roles->Allows(*role, frame))
            Forbid(frame, *role, replies, Session.Events.Current(), Session.FaultsAndCapture);
        else
            ServeRequest(frame, replies, Session.Events.Current(), Session.FaultsAndCapture);
        // A planned close or the one-shot option may have closed the connection during the frame.
        // Frames behind it in the same read are then left unserved.
        if (!Connection.IsOpen())
            return;
    }
    replies.Send();
    // A frame's clock runs from the read that brought its first bytes, however slowly
    // the rest trickles in.
    if (Session.Held == 0)
        Connection.FrameEnded();
    else if (!wasInFrame || served)
        Connection.FrameBegun();
}

// Order matters here: the frame is captured and counted first, then the fault plan decides between
// silence, a planned exception and normal routing. Wire faults are reported once the answer was
// attempted, and the connection is closed last.
void TModBusServer::TState::ServeRequest(
    std::span<const uint8_t> Frame, TConnection& Sender, const TEvents& Handlers, TFaultsAndCapture& FaultsAndCapture)
{
    FaultsAndCapture.Capture.Record(Sender, true, Frame);
    Requests.fetch_add(1, Relaxed);
    if (Options.Counters && Frame.size() > FunctionCodeOffset)
        Options.Counters->CountRequest(Frame[FunctionCodeOffset]);
    // A frame shorter than its function's layout reads zeros for the bytes it lacks.
    TModBusRequestBuffer request {};
    // The copy is bounded on both sides: a short frame leaves zeros behind it, a long one is cut
    // at the buffer's size. Frame.size() is passed on separately, because the buffer no longer
    // shows how much really came.
    std::copy_n(Frame.begin(), std::min(Frame.size(), request.size()), request.begin());
    if (Log.Enabled())
        Log.Write("recv", Sender.PeerIP(), Frame.size(), request);
    Counters.FrameSeen();
    // Frames for another unit or with a foreign protocol count as seen but not as received. The
    // argument tells whether the request was addressed to unit 0.
    if (AcceptsHeader(request))
        Counters.Received(request[UnitIDOffset] == 0);

    const TLiveFaults& live = FaultsAndCapture.Live.Current();
    // Without faults in force the default plan has no delay, no wire fault, no exception and no
    // close, and the request takes the normal way below.
    const TFaultPlan plan = live.Set ? FaultsAndCapture.Faults.Plan(live.Faults, request) : TFaultPlan {};
    // Answers go through this wrapper, which is given the planned delay and wire fault and the
    // capture. Read and write handlers receive it as their Sender too, whereas RaiseFault is
    // passed the plain Sender.
    TAnswerPath answerPath(
        Sender, plan.Delay, FaultsAndCapture.Capture, plan.Wire, std::chrono::milliseconds(live.Faults.PiecePauseMs));
    // Dropping the request wins over answering it with an exception. A planned exception needs an
    // accepted header; a request for another unit falls through to RouteRequest, which refuses it
    // as it would without faults.
    if (plan.NoAnswer) {
        Counters.NotAnswered();
        RaiseFault(Sender, TModBusFault::NoAnswer, request, Handlers, NoAnswers);
    } else if (plan.ExceptionCode != 0 && AcceptsHeader(request)) {
        SendException(request, plan.ExceptionCode, answerPath);
        RaiseFault(Sender, TModBusFault::Exception, request, Handlers, FaultExceptions);
    } else {
        RouteRequest(request, Frame.size(), answerPath, Handlers);
    }
    // Asked of the answer path and not of the plan: a wire fault planned for a request that got no
    // answer has not happened and must not be counted. The plan's value is read only when one did.
    if (answerPath.WireFaulted())
        RaiseFault(Sender, WireFaultEvent(*plan.Wire), request, Handlers, WireFaults[static_cast<size_t>(*plan.Wire)]);
    // Tested apart from the branches above, so a plan that both drops a request and closes its
    // connection counts and raises two faults.
    if (plan.Close) {
        // Raised first: the peer sees the close only once the fault is told.
        RaiseFault(Sender, TModBusFault::Close, request, Handlers, FaultCloses);
        Sender.Close();
    } else if (Options.OneShotConnection) {
        Sender.Close();
    }
}

// Takes the place of ServeRequest for a frame outside the role. No fault plan is made, so response
// faults do not touch this answer.
void TModBusServer::TState::Forbid(std::span<const uint8_t> Frame, const std::string& Role, TConnection& Sender,
    const TEvents& Handlers, TFaultsAndCapture& FaultsAndCapture)
{
    FaultsAndCapture.Capture.Record(Sender, true, Frame);
    Requests.fetch_add(1, Relaxed);
    TModBusRequestBuffer request {};
    std::copy_n(Frame.begin(), std::min(Frame.size(), request.size()), request.begin());
    // Built with an empty delay and no wire fault; what it adds here is the capture of the
    // exception as it goes out.
    TAnswerPath answerPath(Sender, {}, FaultsAndCapture.Capture);
    // SendException is called directly and not through Refuse, so the owner gets OnForbidden for
    // this request and not OnRefused as well.
    SendException(request, ExceptionIllegalFunction, answerPath);
    if (Handlers.OnForbidden)
        Handlers.OnForbidden(Sender, Role, request);
}

// Count must be the counter that belongs to Fault; nothing here checks the pair. Counting comes
// first, so a handler that asks for FaultCounts finds its own fault included.
void TModBusServer::TState::RaiseFault(TConnection& Sender, TModBusFault Fault, const TModBusRequestBuffer& Request,
    const TEvents& Handlers, std::atomic<uint64_t>& Count)
{
    Count.fetch_add(1, Relaxed);
    if (Options.Counters)
        Options.Counters->CountFault(Fault);
    if (Handlers.OnFault)
        Handlers.OnFault(Sender, Fault, Request);
}

bool TModBusServer::TState::AcceptsHeader(const TModBusRequestBuffer& Request) const
{
    // With UnitID 5 a request for unit 5 passes and one for unit 6 does not; with 255 both pass.
    // The protocol id must be 0 in either case, as Modbus TCP prescribes.
    const TModBusHeader header = TModBusHeader::Read(Request);
    return (Options.UnitID == AnyUnitID || header.UnitID == Options.UnitID) && header.ProtocolID == 0;
}

// The order of the tests decides the answer: listen-only mode silences all but a restart, then the
// header is checked, then the exception bit, and only after that the set of served codes.
void TModBusServer::TState::RouteRequest(
    const TModBusRequestBuffer& Request, size_t FrameSize, TConnection& Sender, const TEvents& Handlers)
{
    const uint8_t functionCode = Request[FunctionCodeOffset];
    const bool ours = AcceptsHeader(Request);
    // A restart gets through only if it is addressed to this unit and diagnostics is among the
    // served codes. Letting it pass is what allows a master to end the listen-only mode.
    if (Counters.ListenOnly() && !(ours && Served.Has(functionCode) && IsRestart(Request))) {
        if (ours)
            Counters.NotAnswered();
        // Another unit's request gets exception 4, not silence: its master sees why at once.
    } else if (!ours) {
        Refuse(Request, ExceptionUnitNotServed, Sender, Handlers);
    } else if (functionCode >= ExceptionFlag) {
        // A frame with the exception bit is a peer's error report: logged, never answered.
        Counters.NotAnswered();
        // The handler gets the plain code and the first data byte: a frame with code 0x83 and data
        // byte 2 is reported as function 3, error 2.
        if (Handlers.OnError)
            Handlers.OnError(Sender, functionCode - ExceptionFlag, Request[MBPDataOffset], Request);
    } else if (Served.Has(functionCode)) {
        // Reads and writes of plain ranges share the range checks in CallFunction. The other
        // functions lay out their requests differently, so their answers check their own fields.
        if (ReadsOrWrites(functionCode))
            CallFunction(Request, Sender, Handlers);
        else
            CallOtherFunction(Request, FrameSize, Sender, Handlers);
        // Code 0 names no function, unlike 1 to 127: ignored, with neither answer nor event.
    } else if (functionCode == 0) {
        Counters.NotAnswered();
    } else {
        // Two events follow one refusal: Refuse answers and raises OnRefused, then
        // OnInvalidFunction is raised with the code.
        Refuse(Request, ExceptionIllegalFunction, Sender, Handlers);
        if (Handlers.OnInvalidFunction)
            Handlers.OnInvalidFunction(Sender, functionCode, Request);
    }
}

// Turns the wire fields into a register number and a count and checks them before any handler
// runs. Quantity comes before address, so a request wrong in both gets exception 3, not 2.
void TModBusServer::TState::CallFunction(
    const TModBusRequestBuffer& Request, TConnection& Sender, const TEvents& Handlers)
{
    const uint8_t functionCode = Request[FunctionCodeOffset];
    // Address 65535 wraps to register 0, below every table: a bad address, not the last one.
    const int32_t regNr = (GetWord(Request, AddressOffset) + 1) % 65536;
    const int maxCount = MaxCount(functionCode);
    // For a single write the field at QuantityOffset is the value to store; read as a quantity it
    // would reject ordinary values.
    const int32_t count = maxCount == 0 ? 1 : GetWord(Request, QuantityOffset);
    // An exclusive bound. With a bound of 100, wire address 95 becomes number 96: a count of 4
    // gives 100 and is served as 96 to 99, while a count of 5 gives 101 and is answered with
    // exception 2.
    const uint32_t max = MaxNumber(functionCode);
    if (maxCount != 0 && count > maxCount)
        return Refuse(Request, ExceptionIllegalValue, Sender, Handlers);
    // Numbers count from 1: address 65535 gives RegNr 0, never served. In 32 bits
    // RegNr + Count cannot wrap: both stay below 65536.
    if (regNr < 1 || static_cast<uint32_t>(regNr + count) > max)
        return Refuse(Request, ExceptionIllegalAddress, Sender, Handlers);
    // A hole in the device's map, or a write to a read-only range: refused before any
    // event reads or stores a value.
    if (!AccessOpen
        && Options.Access.Refuses(functionCode, static_cast<uint32_t>(regNr - 1), static_cast<uint32_t>(count)))
        return Refuse(Request, ExceptionIllegalAddress, Sender, Handlers);
    // Only the eight classic codes reach this switch, so the default branch stands for the
    // register writes 6 and 16.
    switch (functionCode) {
    case FcReadCoils:
    case FcReadInputBits:
        return ReadCoils(Request, regNr, count, Sender, Handlers);
    case FcReadHoldingRegisters:
    case FcReadInputRegisters:
        return ReadRegisters(Request, regNr, count, Sender, Handlers);
    case FcWriteSingleCoil:
    case FcWriteMultipleCoils:
        return WriteCoils(Request, regNr, count, Sender, Handlers);
    default:
        return WriteRegisters(Request, regNr, count, Sender, Handlers);
    }
}

namespace {

// The memory events of one request, as the other functions reach them.
template <class TEvents> class TEventMemory final : public TServedMemory {
public:
    // Keeps references only, so the object must not outlive the handlers, the sender and the
    // request it was made from; CallOtherFunction holds it on the stack for one request.
    TEventMemory(const TEvents& Handlers, TConnection& Sender, const TModBusRequestBuffer& Request)
        : Handlers(Handlers)
        , Sender(Sender)
        , Request(Request)
    {
    }
    void ReadRegisters(int32_t RegNr, int32_t Count, TModRegisterData& Data) override
    {
        // Without a handler Data stays as the caller filled it, so a caller must set it to zero
        // beforehand, as MaskWriteRegister does with its value.
        if (Handlers.OnReadHoldingRegisters)
            Handlers.OnReadHoldingRegisters(Sender, RegNr, Count, Data, Request);
    }
    void WriteRegisters(int32_t RegNr, int32_t Count, const TModRegisterData& Data) override
    {
        if (Handlers.OnWriteRegisters)
            Handlers.OnWriteRegisters(Sender, RegNr, Count, Data, Request);
    }
    void ReadCoils(int32_t RegNr, int32_t Count, TModCoilData& Data) override
    {
        if (Handlers.OnReadCoils)
            Handlers.OnReadCoils(Sender, RegNr, Count, Data, Request);
    }

private:
    const TEvents& Handlers;
    TConnection& Sender;
    const TModBusRequestBuffer& Request;
};

} // namespace

// Serves codes outside the classic set. AnswerFunction writes its data into the prepared reply and
// describes the outcome, which is turned here into an exception, silence or a frame.
void TModBusServer::TState::CallOtherFunction(
    const TModBusRequestBuffer& Request, size_t FrameSize, TConnection& Sender, const TEvents& Handlers)
{
    TEventMemory memory(Handlers, Sender, Request);
    TModBusRequestBuffer reply = ReplyTo(Request);
    const TFunctionAnswer answer = AnswerFunction(
        { Request, FrameSize, memory, Options.MaxRegister, Options.MaxCoil, Options.Identity, Counters }, reply);
    if (answer.ExceptionCode != 0) {
        Refuse(Request, answer.ExceptionCode, Sender, Handlers);
    } else if (answer.Silent) {
        Counters.NotAnswered();
    } else {
        // The length field counts the unit id and the function code besides the data. A masked
        // write returns 6 data bytes, so 8 goes here.
        PutWord(reply, RecLengthOffset, static_cast<uint16_t>(answer.DataLength + 2));
        SendReply(reply, Sender);
    }
    // The restart waits until the answer is sent and counted; done earlier, it would reset the
    // counters and then have its own answer counted on top.
    if (answer.RestartAfter)
        Counters.Restart(answer.ClearLogAfter);
}

// Expects RegNr and Count as CallFunction checked them, since Count sizes the spans below without
// another test.
void TModBusServer::TState::ReadCoils(
    const TModBusRequestBuffer& Request, int32_t RegNr, int32_t Count, TConnection& Sender, const TEvents& Handlers)
{
    // Only the items answered need their zeros; the rest of the buffer is never sent.
    TModCoilData data;
    std::fill_n(data.begin(), Count, false);
    // The two bit reads differ only in the event asked; packing and framing are the same.
    const auto& handler = Request[FunctionCodeOffset] == FcReadCoils ? Handlers.OnReadCoils : Handlers.OnReadInputBits;
    if (handler)
        handler(Sender, RegNr, Count, data, Request);
    TModBusRequestBuffer reply = ReplyTo(Request);
    // Coils are packed eight to a byte, the last byte padded: 10 coils take 2 bytes.
    const size_t byteCount
        = PackCoils(std::span(data).first(static_cast<size_t>(Count)), std::span(reply).subspan(ReplyDataOffset));
    reply[ReplyByteCountOffset] = static_cast<uint8_t>(byteCount);
    // Besides the packed data the length covers unit id, function code and byte count, hence 3.
    // For 10 coils that is 2 + 3 = 5.
    PutWord(reply, RecLengthOffset, static_cast<uint16_t>(byteCount + 3));
    SendReply(reply, Sender);
}

// Works like ReadCoils with words in place of bits, and relies on the same checks by CallFunction.
void TModBusServer::TState::ReadRegisters(
    const TModBusRequestBuffer& Request, int32_t RegNr, int32_t Count, TConnection& Sender, const TEvents& Handlers)
{
    // Only the items answered need their zeros; the rest of the buffer is never sent.
    TModRegisterData data;
    std::fill_n(data.begin(), Count, uint16_t { 0 });
    const auto& handler = Request[FunctionCodeOffset] == FcReadHoldingRegisters ? Handlers.OnReadHoldingRegisters
                                                                                : Handlers.OnReadInputRegisters;
    if (handler)
        handler(Sender, RegNr, Count, data, Request);
    TModBusRequestBuffer reply = ReplyTo(Request);
    // Two bytes go out for each register: 10 registers give a byte count of 20 and a length of 23.
    const size_t byteCount
        = WordsToWire(std::span(data).first(static_cast<size_t>(Count)), std::span(reply).subspan(ReplyDataOffset));
    reply[ReplyByteCountOffset] = static_cast<uint8_t>(byteCount);
    PutWord(reply, RecLengthOffset, static_cast<uint16_t>(byteCount + 3));
    SendReply(reply, Sender);
}

void TModBusServer::TState::WriteCoils(
    const TModBusRequestBuffer& Request, int32_t RegNr, int32_t Count, TConnection& Sender, const TEvents& Handlers)
{
    // Cleared as a whole, because the handler receives the full buffer and not just the items that
    // were written.
    TModCoilData data {};
    if (Request[FunctionCodeOffset] == FcWriteSingleCoil)
        data[0] = (Request[QuantityOffset] & 1) != 0; // bit 0 of the value's high byte: FF00 on, 0000 off
    else
        UnpackCoils(std::span(Request).subspan(WriteDataOffset), std::span(data).first(static_cast<size_t>(Count)));
    // Stored before the echo: a master that reads on another connection once it has the
    // echo must find the new values.
    if (Handlers.OnWriteCoils)
        Handlers.OnWriteCoils(Sender, RegNr, Count, data, Request);
    SendEcho(Request, Sender);
}

void TModBusServer::TState::WriteRegisters(
    const TModBusRequestBuffer& Request, int32_t RegNr, int32_t Count, TConnection& Sender, const TEvents& Handlers)
{
    TModRegisterData data {};
    // A single write has its value where a multiple write has its quantity, and no data block
    // behind it.
    if (Request[FunctionCodeOffset] == FcWriteSingleRegister)
        data[0] = GetWord(Request, QuantityOffset);
    else
        WordsFromWire(std::span(Request).subspan(WriteDataOffset), std::span(data).first(static_cast<size_t>(Count)));
    // The event comes before the echo for the same reason as in WriteCoils. A handler that throws
    // leaves the write unanswered, so the master is not told that it was stored.
    if (Handlers.OnWriteRegisters)
        Handlers.OnWriteRegisters(Sender, RegNr, Count, data, Request);
    SendEcho(Request, Sender);
}

// The frame size comes from the reply's own length field, which counts the bytes after itself: a
// length of 23 makes a frame of 29 bytes. The field must therefore be set before the call.
void TModBusServer::TState::SendReply(const TModBusRequestBuffer& Reply, TConnection& Sender)
{
    // Once the server is deactivated, a thread that is still finishing its request sends nothing
    // more.
    if (!Active->load())
        return;
    const size_t size = LengthFieldEnd + GetWord(Reply, RecLengthOffset);
    Sender.Write(std::span(Reply).first(size));
    // Counted after the write, so an answer whose write throws is not counted.
    Counters.Answered(Reply[FunctionCodeOffset]);
    if (Log.Enabled())
        Log.Write("sent", Sender.PeerIP(), size, Reply);
}

// A write is answered with its own address and value or quantity.
void TModBusServer::TState::SendEcho(const TModBusRequestBuffer& Request, TConnection& Sender)
{
    TModBusRequestBuffer reply = ReplyTo(Request);
    // The four bytes are the address and the word after it. The length has to be replaced: a
    // request to write 2 registers has length 11 with its data, the echo has 6.
    std::copy_n(Request.begin() + AddressOffset, 4, reply.begin() + AddressOffset);
    PutWord(reply, RecLengthOffset, WriteReplyLength);
    SendReply(reply, Sender);
}

void TModBusServer::TState::SendException(
    const TModBusRequestBuffer& Request, uint8_t ExceptionCode, TConnection& Sender)
{
    if (!Active->load())
        return;
    std::array<uint8_t, ExceptionReplySize> reply {};
    // Transaction, protocol and unit id are taken over from the request, so the master can match
    // even a refusal for a unit not served here; only the length is changed.
    TModBusHeader header = TModBusHeader::Read(Request);
    header.RecLength = ExceptionReplySize - LengthFieldEnd;
    header.Write(reply);
    // The top bit marks the reply as an exception: function 3 is answered as 0x83.
    reply[FunctionCodeOffset] = Request[FunctionCodeOffset] | ExceptionFlag;
    reply[ExceptionCodeOffset] = ExceptionCode;
    Sender.Write(reply);
    if (Options.Counters)
        Options.Counters->CountException(ExceptionCode);
    Counters.ExceptionSent(ExceptionCode);
    if (Log.Enabled())
        Log.Write("excp", Sender.PeerIP(), reply.size(), reply);
}

void TModBusServer::TState::Refuse(
    const TModBusRequestBuffer& Request, uint8_t ExceptionCode, TConnection& Sender, const TEvents& Handlers)
{
    // Answered before the event is raised, so a slow handler does not keep the master waiting for
    // its exception.
    SendException(Request, ExceptionCode, Sender);
    if (Handlers.OnRefused)
        Handlers.OnRefused(Sender, ExceptionCode, Request);
}

TModBusServer::TModBusServer()
    : State(std::make_shared<TState>(ActiveFlag()))
{
    SetDefaultPort(DefaultModbusPort);
    SetBusyPollTime(TServerTuning::BusyPollTime);
    // The factory makes a new session for each step function it returns. Both lambdas capture the
    // shared state and not the server object, so a step that outlives the server has nothing of it
    // to touch.
    SetStepFactory([state = State] {
        return [state, session = std::make_shared<TState::TSession>(*state)](
                   TTcpConnection& Connection) { state->ReceiveFrames(*session, Connection); };
    });
}

TModBusServer::~TModBusServer()
{
    // Deactivating must come before the events are cleared; the other way round, requests still
    // being served would be answered with zeros or have their writes acknowledged without a
    // handler to store them.
    SetActive(false);
    // Threads that outlived the wait must no longer reach the owner's handlers.
    State->Events.Clear();
}

// Lets a caller feed a frame without a receive loop. The snapshot keeps the handlers alive for the
// whole call even if they are replaced meanwhile. Fault and capture state are made anew for each
// call, and neither the role check nor LastMaster takes part.
void TModBusServer::ServeRequest(std::span<const uint8_t> Frame, TConnection& Sender)
{
    const auto events = State->Events.Snapshot();
    TState::TFaultsAndCapture faultsAndCapture(*State);
    State->ServeRequest(Frame, Sender, *events, faultsAndCapture);
}

uint64_t TModBusServer::RequestCount() const
{
    return State->Requests.load(Relaxed);
}

std::string TModBusServer::LastMaster() const
{
    return State->LastMaster.Address();
}

const TModBusServerOptions& TModBusServer::Options() const
{
    return State->Options;
}
// What the threads need per request is worked out here in advance. The derived values must be
// taken while Value is intact, before it is moved into the state.
void TModBusServer::SetOptions(TModBusServerOptions Value)
{
    State->Log.SetEnabled(Value.LogEnabled);
    State->Log.SetFileName(Value.LogFile);
    State->AccessOpen = Value.Access.Empty();
    // An absent bound falls back to the one of the writable table, so functions 3 and 4, and
    // likewise 1 and 2, then cover the same numbers.
    State->MaxInputRegister = Value.MaxInputRegister.value_or(Value.MaxRegister);
    State->MaxInputBit = Value.MaxInputBit.value_or(Value.MaxCoil);
    const TFunctionSet known = TFunctionSet::Every();
    State->Served = {};
    // Keeps the codes that are both wanted and known. Code 0 is left out, as are codes with the
    // exception bit, which mark error reports and not requests.
    for (int code = 1; code < ExceptionFlag; ++code)
        if (Value.Functions.Has(static_cast<uint8_t>(code)) && known.Has(static_cast<uint8_t>(code)))
            State->Served.Add(static_cast<uint8_t>(code));
    // Counting is switched on only if a served function can report the counters.
    State->Counters.SetCounting(State->Served.Has(FcDiagnostics) || State->Served.Has(FcGetCommEventCounter)
        || State->Served.Has(FcGetCommEventLog));
    State->Options = std::move(Value);
    // Publishes the new faults to the connections, which read LiveFaults and not Options.Faults.
    SetFaults(State->Options.Faults);
}
void TModBusServer::SetFaults(const TResponseFaults& Faults)
{
    // This copy is for the reader of Options() and has no lock, hence the rule of one calling
    // thread at a time. The connections get theirs from the Change that follows.
    State->Options.Faults = Faults;
    State->LiveFaults.Change([&](TState::TLiveFaults& Live) {
        Live.Faults = Faults;
        // Compared with a default object, so setting default faults turns the planning off again.
        Live.Set = Faults != TResponseFaults {};
    });
}
bool TModBusServer::Pause() const
{
    return State->Pause.load();
}
// The flag is set before the connections are closed: a master that reconnects at once then finds
// the pause already in force. Clearing it closes nothing.
void TModBusServer::SetPause(bool Value)
{
    State->Pause.store(Value);
    // Idle connections wait for their peer without a time limit: wake them to end.
    if (Value)
        CloseConnections();
}

// Each counter is read by itself, so while requests are being served the figures may belong to
// slightly different moments.
TModBusFaultCounts TModBusServer::FaultCounts() const
{
    TModBusFaultCounts counts { State->NoAnswers.load(), State->FaultExceptions.load(), State->FaultCloses.load() };
    for (size_t i = 0; i < WireFaultCount; ++i)
        counts.Wire[i] = State->WireFaults[i].load();
    return counts;
}

void TModBusServer::SetOnReadCoils(TModBusCoilReadEvent Handler)
{
    // The handler is moved inside the edit, so Change has to run it exactly once and before
    // returning. The other setters rely on the same.
    State->Events.Change([&](TState::TEvents& Events) { Events.OnReadCoils = std::move(Handler); });
}

void TModBusServer::SetOnReadInputBits(TModBusCoilReadEvent Handler)
{
    State->Events.Change([&](TState::TEvents& Events) { Events.OnReadInputBits = std::move(Handler); });
}

void TModBusServer::SetOnReadHoldingRegisters(TModBusRegisterReadEvent Handler)
{
    // This event also supplies the registers for the functions served through TEventMemory, such
    // as the masked write, not just function 3.
    State->Events.Change([&](TState::TEvents& Events) { Events.OnReadHoldingRegisters = std::move(Handler); });
}

void TModBusServer::SetOnReadInputRegisters(TModBusRegisterReadEvent Handler)
{
    State->Events.Change([&](TState::TEvents& Events) { Events.OnReadInputRegisters = std::move(Handler); });
}

void TModBusServer::SetOnWriteCoils(TModBusCoilWriteEvent Handler)
{
    State->Events.Change([&](TState::TEvents& Events) { Events.OnWriteCoils = std::move(Handler); });
}

void TModBusServer::SetOnWriteRegisters(TModBusRegisterWriteEvent Handler)
{
    // A masked write arrives here too, as one register with its final value, after the read event
    // was asked for the old one.
    State->Events.Change([&](TState::TEvents& Events) { Events.OnWriteRegisters = std::move(Handler); });
}

void TModBusServer::SetOnError(TModBusErrorEvent Handler)
{
    State->Events.Change([&](TState::TEvents& Events) { Events.OnError = std::move(Handler); });
}

void TModBusServer::SetOnInvalidFunction(TModBusInvalidFunctionEvent Handler)
{
    State->Events.Change([&](TState::TEvents& Events) { Events.OnInvalidFunction = std::move(Handler); });
}

void TModBusServer::SetOnFault(TModBusFaultEvent Handler)
{
    State->Events.Change([&](TState::TEvents& Events) { Events.OnFault = std::move(Handler); });
}

void TModBusServer::SetOnRefused(TModBusRefusedEvent Handler)
{
    State->Events.Change([&](TState::TEvents& Events) { Events.OnRefused = std::move(Handler); });
}

void TModBusServer::SetOnForbidden(TModBusForbiddenEvent Handler)
{
    State->Events.Change([&](TState::TEvents& Events) { Events.OnForbidden = std::move(Handler); });
}
