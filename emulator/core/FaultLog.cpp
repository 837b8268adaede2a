#include "emulator/core/FaultLog.h"

#include "common/base/Translation.h"

namespace {

std::string FaultText(TModBusFault Fault, const std::string& PeerIP, int FunctionCode, const TResponseFaults& Faults)
{
    switch (Fault) {
    case TModBusFault::NoAnswer:
        return Format(Tr("Fault: no answer to %s / Function %d"), PeerIP.c_str(), FunctionCode);
    case TModBusFault::Exception:
        return Format(
            Tr("Fault: exception %d to %s / Function %d"), int { Faults.ExceptionCode }, PeerIP.c_str(), FunctionCode);
    case TModBusFault::Close:
        return Format(Tr("Fault: connection of %s closed after %u requests"), PeerIP.c_str(), Faults.CloseEveryNth);
    }
    return {};
}

const char* FaultEvent(TModBusFault Fault)
{
    switch (Fault) {
    case TModBusFault::NoAnswer:
        return "fault_no_answer";
    case TModBusFault::Exception:
        return "fault_exception";
    case TModBusFault::Close:
        break;
    }
    return "fault_close";
}

} // namespace

TLogEntry FaultEntry(
    TModBusFault Fault, const std::string& PeerIP, const TModBusRequestBuffer& Request, const TResponseFaults& Faults)
{
    const int functionCode = Request[FunctionCodeOffset];
    TLogEntry entry(FaultText(Fault, PeerIP, functionCode, Faults), FaultEvent(Fault), TLogLevel::Warning);
    entry.Master = PeerIP;
    entry.Function = functionCode;
    if (Fault == TModBusFault::Exception)
        entry.Exception = Faults.ExceptionCode;
    return entry;
}

std::string FaultCountsLine(const TModBusFaultCounts& Counts)
{
    return Format(Tr("Faults: %llu not answered, %llu exceptions, %llu connections closed"),
        static_cast<unsigned long long>(Counts.NoAnswers), static_cast<unsigned long long>(Counts.Exceptions),
        static_cast<unsigned long long>(Counts.Closes));
}
