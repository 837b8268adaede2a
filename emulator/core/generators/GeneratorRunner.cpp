/*
 * Ticks a set of generators at a steady pace on a background thread. Start builds the set and runs
 * its first tick on the caller's thread, then moves the set into the new thread, so the two do not
 * use it at the same time. Loop sleeps on the condition variable until the next due time or until
 * Stop raises the flag, which both touch under the mutex. Start first stops a run still going, and
 * so does the destructor, since a std::thread destroyed while joinable ends the program.
 */
#include "emulator/core/generators/GeneratorRunner.h"

#include <algorithm>
#include <exception>
#include <pthread.h>
#include <random>
#include <time.h>

namespace {

double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace

TGeneratorRunner::TGeneratorRunner(const TSlaveTables& Tables)
    : Tables(Tables)
{
}

TGeneratorRunner::~TGeneratorRunner()
{
    Stop();
}

void TGeneratorRunner::Start(const TGeneratorSettings& Settings, const TReplaySeries& Series, TByteOrder Order)
{
    Stop();
    if (Settings.Generators.empty())
        return;
    const uint64_t seed = uint64_t { std::random_device {}() } << 32 | std::random_device {}();
    auto set = std::make_unique<TGeneratorSet>(Settings.Generators, Series, Order, seed);
    const std::chrono::milliseconds tick { std::max(Settings.TickMs, TGeneratorSettings::MinTickMs) };
    // Needs no lock: Stop has joined the former thread, so no other thread looks at the flag.
    Stopping = false;
    TickCount.store(0, std::memory_order_relaxed);
    // The first tick here, so the values are in place when Start returns.
    const auto start = std::chrono::steady_clock::now();
    // If this throws, the thread has not been created yet: Active stays false and Ticks stays 0.
    set->Tick(Tables, { 0, WallSeconds() });
    TickCount.store(1, std::memory_order_relaxed);
    Thread = std::thread([this, start, tick, set = std::move(set)]() mutable { Loop(std::move(set), start, tick); });
}

std::chrono::nanoseconds TGeneratorRunner::ThreadCpuTime()
{
    clockid_t clock {};
    timespec used {};
    // The joinable test comes first, as without a thread there is no handle to ask for a clock.
    if (!Thread.joinable() || pthread_getcpuclockid(Thread.native_handle(), &clock) != 0
        || clock_gettime(clock, &used) != 0)
        return {};
    return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

void TGeneratorRunner::Stop()
{
    if (!Thread.joinable())
        return;
    {
        std::lock_guard lock(Mutex);
        // Set under the mutex so that it cannot fall between Loop's test of the flag and its going
        // to sleep; the wake-up would then be lost until the next due time.
        Stopping = true;
    }
    Wake.notify_all();
    Thread.join();
}

void TGeneratorRunner::Loop(
    std::unique_ptr<TGeneratorSet> Set, std::chrono::steady_clock::time_point Start, std::chrono::milliseconds Tick)
{
    using namespace std::chrono;
    auto due = Start + Tick;
    std::unique_lock lock(Mutex);
    while (!Wake.wait_until(lock, due, [this] { return Stopping; })) {
        // Released during the tick, so Stop can raise the flag meanwhile; its join still waits for
        // the tick to end.
        lock.unlock();
        try {
            Set->Tick(Tables, { duration<double>(steady_clock::now() - Start).count(), WallSeconds() });
        } catch (const std::exception&) {
            // A register the memory refuses this time is written on the next tick.
        }
        TickCount.fetch_add(1, std::memory_order_relaxed);
        due += Tick;
        const auto after = steady_clock::now();
        // Keeps to the grid of Start plus whole ticks. With a tick of 100 ms, due at 300 and now
        // at 520: 220 / 100 * 100 + 100 = 300, so the next tick is due at 600.
        if (due < after)
            due += (after - due) / Tick * Tick + Tick;
        lock.lock();
    }
}
