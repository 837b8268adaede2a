#include "common/net/BusyPollSlot.h"

#include "common/base/UsableCpus.h"
#include "common/net/ServerTuning.h"

#include <atomic>

namespace {

// The threads of this process that poll now.
std::atomic<unsigned> Pollers { 0 };

void Leave()
{
    Pollers.fetch_sub(1, std::memory_order_relaxed);
}

bool Take()
{
    // Looked at first, so that threads beyond the limit do not make the count bounce.
    if (Pollers.load(std::memory_order_relaxed) >= TBusyPollSlot::Count())
        return false;
    if (Pollers.fetch_add(1, std::memory_order_relaxed) < TBusyPollSlot::Count())
        return true;
    Leave();
    return false;
}

} // namespace

TBusyPollSlot::TBusyPollSlot()
    : Taken(Take())
{
}

TBusyPollSlot::~TBusyPollSlot()
{
    if (Taken)
        Leave();
}

unsigned TBusyPollSlot::Count()
{
    static const unsigned limit = UsableCpus() / TServerTuning::CpusPerPoller;
    return limit;
}
