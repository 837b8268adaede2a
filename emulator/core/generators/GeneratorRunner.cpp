#include "emulator/core/generators/GeneratorRunner.h"

#include <algorithm>
#include <exception>
#include <random>

TGeneratorRunner::TGeneratorRunner(TSlaveMemory& Memory)
    : Memory(Memory)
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
    Stopping = false;
    TickCount.store(0, std::memory_order_relaxed);
    Thread = std::thread([this, tick, set = std::move(set)]() mutable { Loop(std::move(set), tick); });
}

void TGeneratorRunner::Stop()
{
    if (!Thread.joinable())
        return;
    {
        std::lock_guard lock(Mutex);
        Stopping = true;
    }
    Wake.notify_all();
    Thread.join();
}

void TGeneratorRunner::Loop(std::unique_ptr<TGeneratorSet> Set, std::chrono::milliseconds Tick)
{
    using namespace std::chrono;
    const auto start = steady_clock::now();
    auto due = start;
    std::unique_lock lock(Mutex);
    while (!Stopping) {
        lock.unlock();
        const auto now = steady_clock::now();
        const TGeneratorTime time { duration<double>(now - start).count(),
            duration<double>(system_clock::now().time_since_epoch()).count() };
        try {
            Set->Tick(Memory, time);
        } catch (const std::exception&) {
            // A register the memory refuses this time is written on the next tick.
        }
        TickCount.fetch_add(1, std::memory_order_relaxed);
        due += Tick;
        const auto after = steady_clock::now();
        if (due < after)
            due += (after - due) / Tick * Tick + Tick;
        lock.lock();
        Wake.wait_until(lock, due, [this] { return Stopping; });
    }
}
