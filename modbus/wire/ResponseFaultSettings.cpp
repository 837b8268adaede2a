/*
 * Tells which exception codes a fault may use and whether any fault is switched on.
 */
#include "modbus/wire/ResponseFaultSettings.h"

#include "modbus/wire/ModbusConsts.h"

#include <algorithm>

bool IsFaultExceptionCode(int Code)
{
    // Taking an int lets 262 be refused here instead of wrapping to 6; 5 is refused too.
    return (Code >= 0 && Code <= ExceptionUnitNotServed) || Code == ExceptionServerBusy;
}

bool AnyWireFault(const TResponseFaults& Faults)
{
    return std::any_of(
        Faults.WirePercent.begin(), Faults.WirePercent.end(), [](double Percent) { return Percent > 0; });
}

bool AnyFault(const TResponseFaults& Faults)
{
    return Faults.NoAnswerPercent > 0 || Faults.ExceptionCode != 0 || Faults.CloseEveryNth != 0 || AnyWireFault(Faults);
}
