/*
 * Puts the reason for a refused request into words. RefusedEntry takes the general reason for the
 * exception code, but for an illegal address it first lets AccessReason look for a gap or a
 * read-only range that explains it. ForbiddenEntry serves refusals by role and always reports the
 * illegal function code.
 */
#include "emulator/core/RefusedLog.h"

#include "common/base/Translation.h"
#include "modbus/wire/ModbusUtils.h"

namespace {

const char* Reason(uint8_t ExceptionCode)
{
    // N_ only marks the texts for translation; RefusedEntry passes the chosen one through Tr.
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

// Why the access map refuses Request; none when it does not.
const char* AccessReason(const TModBusAccessMap& Access, const TModBusRequestBuffer& Request)
{
    const uint8_t function = Request[FunctionCodeOffset];
    const TAccessRules* rules = Access.RulesOf(function);
    if (rules == nullptr || rules->Empty())
        return nullptr;
    // The single writes carry their value where the others carry their quantity.
    const bool single = function == FcWriteSingleCoil || function == FcWriteSingleRegister;
    // Held in 32 bits so that the end of a range cannot wrap: start 65535 with count 2 ends at
    // 65536.
    const uint32_t first = GetWord(Request, AddressOffset);
    const uint32_t count = single ? 1 : GetWord(Request, QuantityOffset);
    // Without this, start 0 with count 0 would end at 4294967295 and seem to touch everything.
    if (count == 0)
        return nullptr;
    // Checked first, so a write touching both a gap and a read-only range is reported as the gap.
    if (rules->Gaps.Touches(first, first + count - 1))
        return N_("address in a gap of the map");
    // Reads of a read-only range are no reason for refusal, hence the test for a writing function.
    if (TModBusAccessMap::Writes(function) && rules->ReadOnly.Touches(first, first + count - 1))
        return N_("read-only address");
    return nullptr;
}

} // namespace

TLogEntry RefusedEntry(uint8_t ExceptionCode, const std::string& PeerIP, const TModBusRequestBuffer& Request,
    const TModBusAccessMap& Access)
{
    const int function = Request[FunctionCodeOffset];
    const char* accessReason = ExceptionCode == ExceptionIllegalAddress ? AccessReason(Access, Request) : nullptr;
    TLogEntry entry(Format(Tr("Refused: exception %d to %s / Function %d: %s"), int { ExceptionCode }, PeerIP.c_str(),
                        function, Tr(accessReason ? accessReason : Reason(ExceptionCode))),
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
