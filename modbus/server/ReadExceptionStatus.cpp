// Function 7: the eight exception status outputs are the first eight coils.
#include "modbus/server/FunctionAnswers.h"
#include "modbus/wire/ModbusUtils.h"

#include <algorithm>

namespace {

constexpr int32_t StatusOutputs = 8;

} // namespace

TFunctionAnswer ReadExceptionStatus(const TFunctionRequest& Request, TModBusRequestBuffer& Reply)
{
    // A table of fewer than eight bits reads the missing outputs as 0.
    const int32_t count = std::clamp(static_cast<int32_t>(Request.MaxCoil) - 1, 0, StatusOutputs);
    TModCoilData bits {};
    if (count > 0)
        Request.Memory.ReadCoils(1, count, bits);
    PackCoils(std::span(bits).first(StatusOutputs), std::span(Reply).subspan(MBPDataOffset, 1));
    return TFunctionAnswer::Data(1);
}
