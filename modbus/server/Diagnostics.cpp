// Functions 8 (diagnostics), 11 (event counter) and 12 (event log), answered from the
// server's communication counters.
#include "modbus/server/FunctionAnswers.h"

#include <algorithm>

namespace {

enum TSubFunction : uint16_t {
    ReturnQueryData = 0,
    RestartCommunications = 1,
    ForceListenOnly = 4,
    ClearCounters = 10,
    FirstCounter = 11, ///< 11 to 18 return TCommCounters' counters in their order
    LastCounter = 18,
};

constexpr size_t SubFunctionOffset = 8;
constexpr size_t DiagnosticDataOffset = 10;
constexpr uint16_t ClearLogToo = 0xFF00; ///< restart's data that also clears the event log
constexpr size_t EchoLength = 4; ///< sub-function and data

// The sub-function and its data field come back as they went.
TFunctionAnswer Echo(const TFunctionRequest& Request, TModBusRequestBuffer& Reply, size_t Length)
{
    std::copy_n(Request.Request.begin() + SubFunctionOffset, Length, Reply.begin() + SubFunctionOffset);
    return TFunctionAnswer::Data(Length);
}

} // namespace

TFunctionAnswer Diagnostics(const TFunctionRequest& Request, TModBusRequestBuffer& Reply)
{
    const uint16_t subFunction = GetWord(Request.Request, SubFunctionOffset);
    const uint16_t data = GetWord(Request.Request, DiagnosticDataOffset);
    if (subFunction == ReturnQueryData) {
        // Any amount of data comes back, at least the two bytes of the field (read as 0
        // when the frame lacks them), at most what an answer holds.
        const size_t length = std::max(Request.FrameSize, DiagnosticDataOffset + 2) - SubFunctionOffset;
        if (length + 1 > MaxPduSize)
            return TFunctionAnswer::Exception(ExceptionIllegalValue);
        return Echo(Request, Reply, length);
    }
    if (subFunction == RestartCommunications) {
        if (data != 0 && data != ClearLogToo)
            return TFunctionAnswer::Exception(ExceptionIllegalValue);
        // Answered before the restart, unless the server listens only.
        TFunctionAnswer answer
            = Request.Counters.ListenOnly() ? TFunctionAnswer { .Silent = true } : Echo(Request, Reply, EchoLength);
        answer.RestartAfter = true;
        answer.ClearLogAfter = data == ClearLogToo;
        return answer;
    }
    const bool known = subFunction == ForceListenOnly || subFunction == ClearCounters
        || (subFunction >= FirstCounter && subFunction <= LastCounter);
    if (!known)
        return TFunctionAnswer::Exception(ExceptionIllegalFunction);
    if (data != 0)
        return TFunctionAnswer::Exception(ExceptionIllegalValue);
    if (subFunction == ForceListenOnly) {
        Request.Counters.EnterListenOnly();
        return { .Silent = true };
    }
    if (subFunction == ClearCounters) {
        Request.Counters.ClearCounters();
        return Echo(Request, Reply, EchoLength);
    }
    PutWord(Reply, SubFunctionOffset, subFunction);
    PutWord(Reply, DiagnosticDataOffset,
        Request.Counters.Count(static_cast<TCommCounters::TCounter>(subFunction - FirstCounter)));
    return TFunctionAnswer::Data(EchoLength);
}

TFunctionAnswer GetCommEventCounter(const TFunctionRequest& Request, TModBusRequestBuffer& Reply)
{
    // Status 0: no earlier request is still at work when a request is served.
    PutWord(Reply, MBPDataOffset, 0);
    PutWord(Reply, MBPDataOffset + 2, Request.Counters.EventCount());
    return TFunctionAnswer::Data(4);
}

TFunctionAnswer GetCommEventLog(const TFunctionRequest& Request, TModBusRequestBuffer& Reply)
{
    constexpr size_t StatusOffset = 9;
    constexpr size_t EventCountOffset = 11;
    constexpr size_t MessageCountOffset = 13;
    constexpr size_t EventsOffset = 15;
    std::array<uint8_t, TCommCounters::LogSize> events {};
    const size_t count = Request.Counters.ReadLog(events);
    PutWord(Reply, StatusOffset, 0);
    PutWord(Reply, EventCountOffset, Request.Counters.EventCount());
    PutWord(Reply, MessageCountOffset, Request.Counters.Count(TCommCounters::BusMessages));
    std::copy_n(events.begin(), count, Reply.begin() + EventsOffset);
    Reply[MBPDataOffset] = static_cast<uint8_t>(EventsOffset - StatusOffset + count);
    return TFunctionAnswer::Data(EventsOffset - MBPDataOffset + count);
}
