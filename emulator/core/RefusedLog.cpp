#include "emulator/core/RefusedLog.h"

#include "common/base/Translation.h"

namespace {

const char* Reason(uint8_t ExceptionCode)
{
    switch (ExceptionCode) {
    case ExceptionIllegalFunction:
        return N_("unknown function");
    case ExceptionIllegalAddress:
        return N_("address out of range");
    case ExceptionIllegalValue:
        return N_("quantity out of range");
    default:
        return N_("unit not served");
    }
}

} // namespace

TLogEntry RefusedEntry(uint8_t ExceptionCode, const std::string& PeerIP, const TModBusRequestBuffer& Request)
{
    const int function = Request[FunctionCodeOffset];
    TLogEntry entry(Format(Tr("Refused: exception %d to %s / Function %d: %s"), int { ExceptionCode }, PeerIP.c_str(),
                        function, Tr(Reason(ExceptionCode))),
        "refused", TLogLevel::Warning);
    entry.Master = PeerIP;
    entry.Function = function;
    entry.Exception = ExceptionCode;
    return entry;
}

TLogEntry ForbiddenEntry(const std::string& PeerIP, const std::string& Role, const TModBusRequestBuffer& Request)
{
    const int function = Request[FunctionCodeOffset];
    TLogEntry entry(Format(Tr("Refused: exception %d to %s / Function %d: not allowed for role \"%s\""),
                        int { ExceptionIllegalFunction }, PeerIP.c_str(), function, Role.c_str()),
        "forbidden", TLogLevel::Warning);
    entry.Master = PeerIP;
    entry.Function = function;
    entry.Exception = ExceptionIllegalFunction;
    return entry;
}
