/*
 * Picks the function that serves a request by the code byte in its frame and returns that
 * function's answer unchanged, with Request and Reply passed straight through.
 */
#include "modbus/server/FunctionAnswers.h"

TFunctionAnswer AnswerFunction(const TFunctionRequest& Request, TModBusRequestBuffer& Reply)
{
    switch (Request.Request[FunctionCodeOffset]) {
    case FcReadExceptionStatus:
        return ReadExceptionStatus(Request, Reply);
    case FcDiagnostics:
        return Diagnostics(Request, Reply);
    case FcGetCommEventCounter:
        return GetCommEventCounter(Request, Reply);
    case FcGetCommEventLog:
        return GetCommEventLog(Request, Reply);
    case FcReportServerID:
        return ReportServerID(Request, Reply);
    case FcReadFileRecord:
        return ReadFileRecord(Request, Reply);
    case FcWriteFileRecord:
        return WriteFileRecord(Request, Reply);
    case FcMaskWriteRegister:
        return MaskWriteRegister(Request, Reply);
    case FcReadWriteMultipleRegisters:
        return ReadWriteMultipleRegisters(Request, Reply);
    case FcReadFifoQueue:
        return ReadFifoQueue(Request, Reply);
    case FcEncapsulatedInterface:
        return ReadDeviceIdentification(Request, Reply);
    // A code without a case here, a plain read or write included, gets the illegal function
    // exception, and Reply stays untouched.
    default:
        return TFunctionAnswer::Exception(ExceptionIllegalFunction);
    }
}
