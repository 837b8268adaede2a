/*
 * Decides, request by request, which faults a connection plays. Plan counts the request, settles
 * the close, and then either drops the request or goes on to the exception, the delay and the wire
 * fault. The settings come in with each call; the generator and the request count are what a
 * connection keeps between calls.
 */
#include "modbus/server/ResponseFaults.h"

#include "modbus/wire/FunctionSet.h"

#include <algorithm>

bool ExceptionApplies(const TResponseFaults& Faults, const TModBusRequestBuffer& Request)
{
    const uint8_t functionCode = Request[FunctionCodeOffset];
    if (Faults.ExceptionCode == 0 || !TFunctionSet::Classic().Has(functionCode))
        return false;
    const auto& list = Faults.ExceptionFunctions;
    if (!list.empty() && std::find(list.begin(), list.end(), functionCode) == list.end())
        return false;
    // The single writes address one item; a quantity of 0 still names its start.
    const bool single = functionCode == FcWriteSingleCoil || functionCode == FcWriteSingleRegister;
    const uint32_t first = GetWord(Request, AddressOffset);
    // In 32 bits the end of the range cannot wrap. Address 10 with quantity 5 covers 10 to 14 and
    // so meets a fault range of 14 to 20.
    const uint32_t count = single ? 1 : std::max<uint32_t>(GetWord(Request, QuantityOffset), 1);
    return first <= Faults.ExceptionLastAddress && first + count - 1 >= Faults.ExceptionFirstAddress;
}

std::optional<TWireFault> WireFaultAt(const TResponseFaults& Faults, double Draw)
{
    double end = 0;
    for (const TWireFaultName& name : WireFaultNames) {
        if (name.Fault == TWireFault::BadCheck)
            continue;
        // With 10 and 20 percent, a draw of 5 gives the first fault, 10 the second and 30 none.
        end += Faults.Percent(name.Fault);
        if (Draw < end)
            return name.Fault;
    }
    return std::nullopt;
}

TConnectionFaults::TConnectionFaults(uint32_t Seed)
    : Engine(Seed)
    , Seeded(true)
{
}

std::minstd_rand& TConnectionFaults::Generator()
{
    if (!Seeded) {
        Engine.seed(std::random_device {}());
        Seeded = true;
    }
    return Engine;
}

TFaultPlan TConnectionFaults::Plan(const TResponseFaults& Faults, const TModBusRequestBuffer& Request)
{
    TFaultPlan plan;
    ++Requests;
    // With CloseEveryNth at 3, requests 3 and 6 close the connection. Dropped requests count too,
    // and keep their Close.
    plan.Close = Faults.CloseEveryNth != 0 && Requests % Faults.CloseEveryNth == 0;
    // The draws keep this order, and a fault that is off draws nothing; changing either changes
    // what a given seed plays.
    if (Faults.NoAnswerPercent > 0
        && std::uniform_real_distribution<double>(0, 100)(Generator()) < Faults.NoAnswerPercent) {
        plan.NoAnswer = true;
        return plan;
    }
    if (ExceptionApplies(Faults, Request))
        plan.ExceptionCode = Faults.ExceptionCode;
    uint32_t delay = Faults.DelayMs;
    // Both ends are included: a delay of 100 with a jitter of 50 gives 100 to 150 ms.
    if (Faults.JitterMs > 0)
        delay += std::uniform_int_distribution<uint32_t>(0, Faults.JitterMs)(Generator());
    plan.Delay = std::chrono::milliseconds(delay);
    if (AnyWireFault(Faults))
        plan.Wire = WireFaultAt(Faults, std::uniform_real_distribution<double>(0, 100)(Generator()));
    return plan;
}
