/*
 * Keeps running totals as relaxed atomics and copies them into a plain snapshot on demand. The
 * mutex covers just the map of masters: a caller takes a shared counter from it once and then adds
 * to that counter without the lock.
 */
#include "modbus/server/RequestCounters.h"

#include "modbus/server/ModBusServer.h"

TRequestCounters::TMasterCounter TRequestCounters::MasterCounter(const std::string& Address)
{
    const std::lock_guard lock(MastersLock);
    // A new address gets a null pointer here, filled below under the same lock, so two callers
    // with one address share one counter.
    TMasterCounter& counter = Masters[Address];
    if (!counter)
        counter = std::make_shared<std::atomic<uint64_t>>(0);
    return counter;
}

static_assert(static_cast<size_t>(TModBusFault::InPieces) < 16, "every fault has its counter");

void TRequestCounters::CountFault(TModBusFault Fault)
{
    Faults[static_cast<size_t>(Fault)].fetch_add(1, std::memory_order_relaxed);
}

TRequestCounts TRequestCounters::Counts() const
{
    // The counters are loaded one by one while others may add to them, so the totals can differ
    // slightly. Requests is summed from the values just loaded and thus matches ByFunction.
    TRequestCounts counts;
    for (size_t code = 0; code < ByFunction.size(); ++code) {
        if (const uint64_t n = ByFunction[code].load(std::memory_order_relaxed)) {
            counts.ByFunction[static_cast<uint8_t>(code)] = n;
            counts.Requests += n;
        }
        if (const uint64_t n = Exceptions[code].load(std::memory_order_relaxed))
            counts.Exceptions[static_cast<uint8_t>(code)] = n;
    }
    {
        const std::lock_guard lock(MastersLock);
        for (const auto& [address, counter] : Masters)
            counts.ByMaster[address] = counter->load(std::memory_order_relaxed);
    }
    auto fault
        = [this](TModBusFault Kind) { return Faults[static_cast<size_t>(Kind)].load(std::memory_order_relaxed); };
    counts.NoAnswers = fault(TModBusFault::NoAnswer);
    counts.FaultExceptions = fault(TModBusFault::Exception);
    counts.FaultCloses = fault(TModBusFault::Close);
    // Relies on the enumerators from WrongTransaction to InPieces being the wire faults without a
    // gap.
    for (size_t kind = static_cast<size_t>(TModBusFault::WrongTransaction);
         kind <= static_cast<size_t>(TModBusFault::InPieces); ++kind)
        counts.WireFaults += Faults[kind].load(std::memory_order_relaxed);
    return counts;
}
