/*
 * Tallies a server's traffic in atomic counters and keeps one byte per event in a ring where new
 * events overwrite the oldest. The class's inline calls test Counting and then come here, where
 * any counters are raised first and the event is logged after them, marked with the listen-only
 * state of that moment. ReadLog walks the ring backwards from Logged, the count that also picks
 * the slot for a new event.
 */
#include "modbus/server/CommCounters.h"

#include "modbus/wire/ModbusConsts.h"
#include "modbus/wire/ResponseFaultSettings.h"

#include <algorithm>

namespace {

constexpr auto Relaxed = std::memory_order_relaxed;

// The bits of a log event.
constexpr uint8_t ReceiveEvent = 0x80;
constexpr uint8_t ReceivedBroadcast = 0x40;
constexpr uint8_t ReceivedInListenOnly = 0x20;
// Shares its bit with ReceivedBroadcast: 0x80 tells them apart, set in a receive event and clear
// in a send event.
constexpr uint8_t SendEvent = 0x40;
constexpr uint8_t SentReadException = 0x20; ///< exceptions 1 to 3
constexpr uint8_t SentAbortException = 0x10; ///< exception 4
constexpr uint8_t SentBusyException = 0x08; ///< exceptions 5 and 6
constexpr uint8_t SentNakException = 0x04; ///< exception 7
constexpr uint8_t SentInListenOnly = 0x01;
constexpr uint8_t EnteredListenOnly = 0x04;
constexpr uint8_t CommunicationRestart = 0x00;

constexpr uint8_t ExceptionAcknowledge = 5;
constexpr uint8_t ExceptionNak = 7;

uint8_t ExceptionBits(uint8_t ExceptionCode)
{
    switch (ExceptionCode) {
    case ExceptionIllegalFunction:
    case ExceptionIllegalAddress:
    case ExceptionIllegalValue:
        return SentReadException;
    case ExceptionUnitNotServed:
        return SentAbortException;
    case ExceptionAcknowledge:
    case ExceptionServerBusy:
        return SentBusyException;
    case ExceptionNak:
        return SentNakException;
    default:
        return 0;
    }
}

} // namespace

void TCommCounters::CountReceived(bool Broadcast)
{
    Add(ServerMessages);
    Log(ReceiveEvent | (Broadcast ? ReceivedBroadcast : 0) | (ListenOnly() ? ReceivedInListenOnly : 0));
}

void TCommCounters::CountAnswered(uint8_t FunctionCode)
{
    // A master reads the counter before and after its requests: reading it counts nothing.
    if (FunctionCode != FcGetCommEventCounter)
        Events.fetch_add(1, Relaxed);
    Log(SendEvent | (ListenOnly() ? SentInListenOnly : 0));
}

void TCommCounters::CountException(uint8_t ExceptionCode)
{
    Add(BusExceptions);
    if (ExceptionCode == ExceptionNak)
        Add(ServerNaks);
    else if (ExceptionCode == ExceptionServerBusy)
        Add(ServerBusy);
    // Exception 2 outside listen-only mode logs 0x40 | 0x20 = 0x60. The event count stays as it
    // was.
    Log(SendEvent | ExceptionBits(ExceptionCode) | (ListenOnly() ? SentInListenOnly : 0));
}

size_t TCommCounters::ReadLog(std::span<uint8_t, LogSize> Out) const
{
    const uint32_t logged = Logged.load(Relaxed);
    const size_t count = std::min<size_t>(logged, LogSize);
    // With 70 events logged, i = 0 reads slot 69 % 64 = 5, the newest, and i = 63 reads slot 6,
    // the oldest left.
    for (size_t i = 0; i < count; ++i)
        Out[i] = Ring[(logged - 1 - i) % LogSize].load(Relaxed);
    return count;
}

void TCommCounters::ClearCounters()
{
    for (auto& counter : Counters)
        counter.store(0, Relaxed);
    Events.store(0, Relaxed);
}

void TCommCounters::Restart(bool ClearLog)
{
    Silent.store(false, Relaxed);
    ClearCounters();
    if (ClearLog)
        Logged.store(0, Relaxed);
    // Comes last, so that clearing the log does not take the restart's own event with it.
    Log(CommunicationRestart);
}

void TCommCounters::EnterListenOnly()
{
    Silent.store(true, Relaxed);
    Log(EnteredListenOnly);
}

void TCommCounters::Log(uint8_t Event)
{
    // fetch_add hands each caller its own number, so two concurrent events take neighbouring
    // slots, not the same one.
    Ring[Logged.fetch_add(1, Relaxed) % LogSize].store(Event, Relaxed);
}
