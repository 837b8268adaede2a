// The owner lock, which every request of the emulator takes: one connection thread
// alone, and many taking it at once.
#include "common/headless/HeadlessMainThread.h"
#include "common/runtime/OwnerLock.h"

#include <benchmark/benchmark.h>

namespace {

void BM_TakeTheOwnerLock(benchmark::State& State)
{
    static THeadlessMainThread mainThread;
    static const TOwnerLock lock(mainThread);
    for (auto _ : State) {
        const auto hold = lock.Hold();
        benchmark::DoNotOptimize(static_cast<bool>(hold));
    }
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_TakeTheOwnerLock)->Threads(1)->Threads(2)->Threads(8)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
