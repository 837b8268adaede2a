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

std::string RefusedLine(uint8_t ExceptionCode, const std::string& PeerIP, const TModBusRequestBuffer& Request)
{
    return Format(Tr("Refused: exception %d to %s / Function %d: %s"), int { ExceptionCode }, PeerIP.c_str(),
        int { Request[FunctionCodeOffset] }, Tr(Reason(ExceptionCode)));
}
