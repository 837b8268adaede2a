#pragma once
// The generators' tick: one thread of its own that, while the emulator runs, computes and
// writes every generator's value each TickMs, never on a connection thread. The first
// tick runs at once, so a master connecting right after Run reads generated values. A
// tick that falls behind skips the ticks it missed rather than run them in a burst.
//
// Start and Stop come from the main thread (Run and Stop); the thread touches nothing
// but the memory, which is thread safe.
#include "emulator/core/generators/GeneratorSet.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class TGeneratorRunner {
public:
    explicit TGeneratorRunner(const TSlaveTables& Tables);
    ~TGeneratorRunner();
    TGeneratorRunner(const TGeneratorRunner&) = delete;
    TGeneratorRunner& operator=(const TGeneratorRunner&) = delete;

    /// Writes Settings' generators once and starts ticking them (nothing when there are
    /// none), a tick held to MinTickMs at least. Throws what TGeneratorSet throws, and
    /// then nothing runs.
    void Start(const TGeneratorSettings& Settings, const TReplaySeries& Series, TByteOrder Order);
    /// Ends the thread and waits for it; nothing when it does not run.
    void Stop();
    /// Whether the tick thread runs.
    bool Active() const { return Thread.joinable(); }
    /// Ticks run since the last Start.
    uint64_t Ticks() const { return TickCount.load(std::memory_order_relaxed); }
    /// The processor time the tick thread has used; zero while it does not run.
    std::chrono::nanoseconds ThreadCpuTime();

private:
    void Loop(std::unique_ptr<TGeneratorSet> Set, std::chrono::steady_clock::time_point Start,
        std::chrono::milliseconds Tick);

    const TSlaveTables& Tables;
    std::mutex Mutex;
    std::condition_variable Wake;
    bool Stopping = false;
    std::atomic<uint64_t> TickCount { 0 };
    std::thread Thread;
};
