#include "emulator/core/FaultLog.h"

#include "common/base/Translation.h"

std::string FaultLine(
    TModBusFault Fault, const std::string& PeerIP, const TModBusRequestBuffer& Request, const TResponseFaults& Faults)
{
    const int functionCode = Request[FunctionCodeOffset];
    switch (Fault) {
    case TModBusFault::NoAnswer:
        return Format(Tr("Fault: no answer to %s / Function %d"), PeerIP.c_str(), functionCode);
    case TModBusFault::Exception:
        return Format(
            Tr("Fault: exception %d to %s / Function %d"), int { Faults.ExceptionCode }, PeerIP.c_str(), functionCode);
    case TModBusFault::Close:
        return Format(Tr("Fault: connection of %s closed after %u requests"), PeerIP.c_str(), Faults.CloseEveryNth);
    }
    return {};
}

std::string FaultCountsLine(const TModBusFaultCounts& Counts)
{
    return Format(Tr("Faults: %llu not answered, %llu exceptions, %llu connections closed"),
        static_cast<unsigned long long>(Counts.NoAnswers), static_cast<unsigned long long>(Counts.Exceptions),
        static_cast<unsigned long long>(Counts.Closes));
}
