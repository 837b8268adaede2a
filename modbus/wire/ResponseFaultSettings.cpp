#include "modbus/wire/ResponseFaultSettings.h"

#include "modbus/wire/ModbusConsts.h"

bool IsFaultExceptionCode(int Code)
{
    return (Code >= 0 && Code <= ExceptionUnitNotServed) || Code == ExceptionServerBusy;
}

bool AnyFault(const TResponseFaults& Faults)
{
    return Faults.NoAnswerPercent > 0 || Faults.ExceptionCode != 0 || Faults.CloseEveryNth != 0;
}
