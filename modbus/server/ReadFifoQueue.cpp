// Function 24: the register at the pointer address holds the count of the queue, the
// registers after it the queue, oldest first. Reading leaves the queue as it is.
#include "modbus/server/FunctionAnswers.h"
#include "modbus/wire/ModbusUtils.h"

namespace {

constexpr size_t ByteCountOffset = 8; ///< 16 bits: the count field and the values
constexpr size_t FifoCountOffset = 10;
constexpr size_t ValuesOffset = 12;

} // namespace

TFunctionAnswer ReadFifoQueue(const TFunctionRequest& Request, TModBusRequestBuffer& Reply)
{
    const int32_t regNr = GetWord(Request.Request, AddressOffset) + 1;
    if (!ItemsServed(regNr, 1, Request.MaxRegister))
        return TFunctionAnswer::Exception(ExceptionIllegalAddress);
    TModRegisterData data {};
    Request.Memory.ReadRegisters(regNr, 1, data);
    const int32_t count = data[0];
    if (count > MaxFifoCount)
        return TFunctionAnswer::Exception(ExceptionIllegalValue);
    if (!ItemsServed(regNr + 1, count, Request.MaxRegister))
        return TFunctionAnswer::Exception(ExceptionIllegalAddress);
    data[0] = 0;
    if (count > 0)
        Request.Memory.ReadRegisters(regNr + 1, count, data);
    const size_t valueBytes
        = WordsToWire(std::span(data).first(static_cast<size_t>(count)), std::span(Reply).subspan(ValuesOffset));
    PutWord(Reply, ByteCountOffset, static_cast<uint16_t>(valueBytes + 2));
    PutWord(Reply, FifoCountOffset, static_cast<uint16_t>(count));
    return TFunctionAnswer::Data(valueBytes + 4);
}
