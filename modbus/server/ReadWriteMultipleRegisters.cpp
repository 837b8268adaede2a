// Function 23: writes first, then reads, so a read that overlaps the write answers the new
// values.
#include "modbus/server/FunctionAnswers.h"
#include "modbus/wire/ModbusUtils.h"

namespace {

constexpr size_t ReadAddressOffset = 8;
constexpr size_t ReadCountOffset = 10;
constexpr size_t WriteAddressOffset = 12;
constexpr size_t WriteCountOffset = 14;
constexpr size_t WriteByteCountOffset = 16;
constexpr size_t WriteValuesOffset = 17;

} // namespace

// Both ranges are checked before the first write, so a refused request changes no register.
TFunctionAnswer ReadWriteMultipleRegisters(const TFunctionRequest& Request, TModBusRequestBuffer& Reply)
{
    const auto& request = Request.Request;
    // Wire addresses start at 0 and register numbers at 1, so address 0 becomes register 1.
    const int32_t readNr = GetWord(request, ReadAddressOffset) + 1;
    const int32_t readCount = GetWord(request, ReadCountOffset);
    const int32_t writeNr = GetWord(request, WriteAddressOffset) + 1;
    const int32_t writeCount = GetWord(request, WriteCountOffset);
    // The byte count must agree with the register count: 3 registers need exactly 6. The
    // comparison is made in int, so a large count cannot wrap round to a matching byte.
    if (readCount < 1 || readCount > MaxReadWriteReadRegisters || writeCount < 1
        || writeCount > MaxReadWriteWriteRegisters || request[WriteByteCountOffset] != 2 * writeCount)
        return TFunctionAnswer::Exception(ExceptionIllegalValue);
    if (!ItemsServed(readNr, readCount, Request.MaxRegister) || !ItemsServed(writeNr, writeCount, Request.MaxRegister))
        return TFunctionAnswer::Exception(ExceptionIllegalAddress);
    TModRegisterData data {};
    WordsFromWire(
        std::span(request).subspan(WriteValuesOffset), std::span(data).first(static_cast<size_t>(writeCount)));
    Request.Memory.WriteRegisters(writeNr, writeCount, data);
    // Clears the written values, so that they cannot pass for read ones where the read leaves an
    // element unfilled.
    data = {};
    Request.Memory.ReadRegisters(readNr, readCount, data);
    const size_t byteCount
        = WordsToWire(std::span(data).first(static_cast<size_t>(readCount)), std::span(Reply).subspan(ReplyDataOffset));
    Reply[ReplyByteCountOffset] = static_cast<uint8_t>(byteCount);
    // The extra 1 is the byte count field: reading 2 registers gives 4 bytes of values and an
    // answer of 5.
    return TFunctionAnswer::Data(byteCount + 1);
}
