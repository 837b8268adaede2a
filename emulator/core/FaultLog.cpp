/*
 * Builds the log lines and entries for faults put into answers on purpose. FaultEntry reads the
 * function code from the request, gets the translated line from FaultText and the fixed event name
 * from FaultEvent, then fills the fields meant for machine readers. BadCheckEntry does the same
 * for a bad CRC, given a bare function code instead of a request buffer. The two count lines share
 * one set of server counters: one tells of missing answers, exceptions and closes, the other of
 * damaged answers.
 */
#include "emulator/core/FaultLog.h"

#include "common/base/Translation.h"

namespace {

std::string FaultText(TModBusFault Fault, const std::string& PeerIP, int FunctionCode, const TResponseFaults& Faults)
{
    // The arguments of each case must match its placeholders in order and type, and a translated
    // text must keep that order: the exception line takes the code first, then the master, then
    // the function.
    switch (Fault) {
    case TModBusFault::NoAnswer:
        return Format(Tr("Fault: no answer to %s / Function %d"), PeerIP.c_str(), FunctionCode);
    case TModBusFault::Exception:
        return Format(
            Tr("Fault: exception %d to %s / Function %d"), int { Faults.ExceptionCode }, PeerIP.c_str(), FunctionCode);
    case TModBusFault::Close:
        // Tells the configured interval instead of the function: with CloseEveryNth at 5 the line
        // ends "closed after 5 requests".
        return Format(Tr("Fault: connection of %s closed after %u requests"), PeerIP.c_str(), Faults.CloseEveryNth);
    case TModBusFault::WrongTransaction:
        return Format(
            Tr("Fault: answer to %s / Function %d with a wrong transaction id"), PeerIP.c_str(), FunctionCode);
    case TModBusFault::WrongUnit:
        return Format(Tr("Fault: answer to %s / Function %d with a wrong unit id"), PeerIP.c_str(), FunctionCode);
    case TModBusFault::WrongFunction:
        return Format(Tr("Fault: answer to %s / Function %d with a wrong function code"), PeerIP.c_str(), FunctionCode);
    case TModBusFault::JunkBefore:
        return Format(Tr("Fault: answer to %s / Function %d after junk bytes"), PeerIP.c_str(), FunctionCode);
    case TModBusFault::CutShort:
        return Format(Tr("Fault: answer to %s / Function %d cut short"), PeerIP.c_str(), FunctionCode);
    case TModBusFault::SentTwice:
        return Format(Tr("Fault: answer to %s / Function %d sent twice"), PeerIP.c_str(), FunctionCode);
    case TModBusFault::InPieces:
        return Format(Tr("Fault: answer to %s / Function %d sent in pieces"), PeerIP.c_str(), FunctionCode);
    }
    // Reached only by a value without a case, which gets an empty line.
    return {};
}

const char* FaultEvent(TModBusFault Fault)
{
    switch (Fault) {
    case TModBusFault::NoAnswer:
        return "fault_no_answer";
    case TModBusFault::Exception:
        return "fault_exception";
    case TModBusFault::WrongTransaction:
        return "fault_wrong_transaction";
    case TModBusFault::WrongUnit:
        return "fault_wrong_unit";
    case TModBusFault::WrongFunction:
        return "fault_wrong_function";
    case TModBusFault::JunkBefore:
        return "fault_junk_before";
    case TModBusFault::CutShort:
        return "fault_cut_short";
    case TModBusFault::SentTwice:
        return "fault_sent_twice";
    case TModBusFault::InPieces:
        return "fault_in_pieces";
    // Leaves the switch for the return below, which also serves a value without a case, so the
    // result is never null.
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
    // The other faults carry no exception code, so their entry keeps the field's default.
    if (Fault == TModBusFault::Exception)
        entry.Exception = Faults.ExceptionCode;
    return entry;
}

std::string FaultCountsLine(const TModBusFaultCounts& Counts)
{
    // The casts give %llu the exact type it needs, whatever integer type the counters have.
    return Format(Tr("Faults: %llu not answered, %llu exceptions, %llu connections closed"),
        static_cast<unsigned long long>(Counts.NoAnswers), static_cast<unsigned long long>(Counts.Exceptions),
        static_cast<unsigned long long>(Counts.Closes));
}

TLogEntry BadCheckEntry(const std::string& Master, int FunctionCode)
{
    TLogEntry entry(Format(Tr("Fault: answer to %s / Function %d with a bad CRC"), Master.c_str(), FunctionCode),
        "fault_bad_crc", TLogLevel::Warning);
    entry.Master = Master;
    entry.Function = FunctionCode;
    return entry;
}

std::string WireFaultCountsLine(const TModBusFaultCounts& Counts, uint64_t BadChecks)
{
    // The server does not count bad checks, so that kind takes the BadChecks argument, while the
    // others use their enum value as index into Counts.Wire. With BadChecks at 3, the last figure
    // is 3 whatever Counts holds.
    const auto count = [&](TWireFault Fault) {
        return static_cast<unsigned long long>(
            Fault == TWireFault::BadCheck ? BadChecks : Counts.Wire[static_cast<size_t>(Fault)]);
    };
    return Format(Tr("Wire faults: %llu wrong transaction ids, %llu wrong units, %llu wrong function codes, "
                     "%llu after junk, %llu cut short, %llu sent twice, %llu in pieces, %llu bad checks"),
        count(TWireFault::WrongTransaction), count(TWireFault::WrongUnit), count(TWireFault::WrongFunction),
        count(TWireFault::JunkBefore), count(TWireFault::CutShort), count(TWireFault::SentTwice),
        count(TWireFault::InPieces), count(TWireFault::BadCheck));
}
