/*
 * Builds the log entry of a master's request, turning the 1-based RegNr into a 0-based start: 1 is
 * logged as 0.
 */
#include "emulator/core/RequestLog.h"

#include "common/base/Translation.h"

TLogEntry RequestEntry(const TConnection& Sender, const char* FormatText, const char* Event, int32_t RegNr,
    int32_t Count, const TModBusRequestBuffer& Request)
{
    TLogEntry entry(Format(Tr(FormatText), Sender.PeerIP().c_str(), RegNr - 1, Count), Event);
    entry.Master = Sender.PeerIP();
    entry.Function = Request[FunctionCodeOffset];
    entry.Start = RegNr - 1;
    entry.Count = Count;
    return entry;
}
