/*
 * Derives both phases from one time stamp and the clock, so no timer has to fire to end a flash.
 * With a stamp at 0 ms, IsLit turns false at 800 ms, TimerRunning at 1600 ms, and from then on
 * Trigger succeeds again.
 */
#include "common/runtime/ActivityIndicator.h"

namespace {
template <class TDuration> auto Ticks(TDuration Duration)
{
    return std::chrono::duration_cast<TActivityIndicator::TClock::duration>(Duration).count();
}
}

TActivityIndicator::TActivityIndicator(std::function<TClock::time_point()> Now)
    : Now(std::move(Now))
{
}

bool TActivityIndicator::Trigger()
{
    const TClock::rep now = Now().time_since_epoch().count();
    // A failed exchange reloads since, so the loser tests the winner's fresh stamp and returns
    // false.
    TClock::rep since = LitSince.load(std::memory_order_relaxed);
    // Two connections may trigger at once: only the one that wins the exchange lights it.
    while (since == Never || now - since >= Ticks(2 * TimerInterval))
        if (LitSince.compare_exchange_weak(since, now, std::memory_order_relaxed))
            return true;
    return false;
}

TActivityIndicator::TClock::rep TActivityIndicator::Elapsed() const
{
    const TClock::rep since = LitSince.load(std::memory_order_relaxed);
    // Never is the smallest value of the type; subtracting it would overflow, so it is passed
    // through instead.
    return since == Never ? Never : Now().time_since_epoch().count() - since;
}

bool TActivityIndicator::IsLit() const
{
    const TClock::rep elapsed = Elapsed();
    return elapsed != Never && elapsed < Ticks(TimerInterval);
}

bool TActivityIndicator::TimerRunning() const
{
    const TClock::rep elapsed = Elapsed();
    return elapsed != Never && elapsed < Ticks(2 * TimerInterval);
}
