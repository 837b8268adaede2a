// Function 17: the server id is the unit addressed, the run indicator is on while the server
// answers, and the additional data is the product name of the identification.
#include "modbus/server/FunctionAnswers.h"

#include <algorithm>

namespace {

constexpr uint8_t RunIndicatorOn = 0xFF;
constexpr size_t ByteCountOffset = MBPDataOffset;
constexpr size_t ServerIDOffset = MBPDataOffset + 1;
constexpr size_t RunIndicatorOffset = MBPDataOffset + 2;
constexpr size_t AdditionalDataOffset = MBPDataOffset + 3;
// Function code, byte count, server id and run indicator leave the rest of a PDU.
constexpr size_t MaxAdditionalData = MaxPduSize - 4;

} // namespace

TFunctionAnswer ReportServerID(const TFunctionRequest& Request, TModBusRequestBuffer& Reply)
{
    const std::string& name = Request.Identity.ProductName;
    const size_t length = std::min(name.size(), MaxAdditionalData);
    Reply[ServerIDOffset] = Request.Request[UnitIDOffset];
    Reply[RunIndicatorOffset] = RunIndicatorOn;
    std::copy_n(name.begin(), length, Reply.begin() + AdditionalDataOffset);
    Reply[ByteCountOffset] = static_cast<uint8_t>(length + 2);
    return TFunctionAnswer::Data(length + 3);
}
