/*
 * Builds the sets of function codes a server may answer: a smaller one made once and handed out as
 * copies, and a wider one built on top of it with each call.
 */
#include "modbus/wire/FunctionSet.h"

#include "modbus/wire/ModbusConsts.h"

#include <initializer_list>

namespace {

TFunctionSet SetOf(std::initializer_list<uint8_t> Codes)
{
    TFunctionSet set;
    for (const uint8_t code : Codes)
        set.Add(code);
    return set;
}

} // namespace

TFunctionSet TFunctionSet::Classic()
{
    // Made once: every request asks whether its code is one of these.
    static const TFunctionSet classic
        = SetOf({ FcReadCoils, FcReadInputBits, FcReadHoldingRegisters, FcReadInputRegisters, FcWriteSingleCoil,
            FcWriteSingleRegister, FcWriteMultipleCoils, FcWriteMultipleRegisters });
    return classic;
}

TFunctionSet TFunctionSet::Every()
{
    // This is a copy, so the 11 codes added here never reach the shared set; the result holds 8 +
    // 11 = 19.
    TFunctionSet set = Classic();
    for (const uint8_t code : { FcReadExceptionStatus, FcDiagnostics, FcGetCommEventCounter, FcGetCommEventLog,
             FcReportServerID, FcReadFileRecord, FcWriteFileRecord, FcMaskWriteRegister, FcReadWriteMultipleRegisters,
             FcReadFifoQueue, FcEncapsulatedInterface })
        set.Add(code);
    return set;
}
