// Function 22: the register becomes (value AND and-mask) OR (or-mask AND NOT and-mask), read
// and written through the events; the answer echoes the request.
#include "modbus/server/FunctionAnswers.h"

#include <algorithm>

namespace {

constexpr size_t AndMaskOffset = 10;
constexpr size_t OrMaskOffset = 12;
constexpr size_t EchoLength = 6; ///< address, and-mask, or-mask

} // namespace

TFunctionAnswer MaskWriteRegister(const TFunctionRequest& Request, TModBusRequestBuffer& Reply)
{
    const int32_t regNr = GetWord(Request.Request, AddressOffset) + 1;
    if (!ItemsServed(regNr, 1, Request.MaxRegister))
        return TFunctionAnswer::Exception(ExceptionIllegalAddress);
    const uint16_t andMask = GetWord(Request.Request, AndMaskOffset);
    const uint16_t orMask = GetWord(Request.Request, OrMaskOffset);
    TModRegisterData value {};
    Request.Memory.ReadRegisters(regNr, 1, value);
    value[0] = static_cast<uint16_t>((value[0] & andMask) | (orMask & ~andMask));
    Request.Memory.WriteRegisters(regNr, 1, value);
    std::copy_n(Request.Request.begin() + AddressOffset, EchoLength, Reply.begin() + AddressOffset);
    return TFunctionAnswer::Data(EchoLength);
}
