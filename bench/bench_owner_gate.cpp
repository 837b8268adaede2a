// The owner gate, which every request of the emulator passes: one connection thread
// alone, and many passing it at once.
#include "common/headless/HeadlessMainThread.h"
#include "common/runtime/OwnerGate.h"

#include <benchmark/benchmark.h>

namespace {

void BM_PassTheGate(benchmark::State& State)
{
    static THeadlessMainThread mainThread;
    static const TOwnerGate gate(mainThread);
    for (auto _ : State) {
        const auto pass = gate.Enter();
        benchmark::DoNotOptimize(static_cast<bool>(pass));
    }
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_PassTheGate)->Threads(1)->Threads(2)->Threads(8)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
