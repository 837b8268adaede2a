// The memory's hot paths: a full read request of 125 registers, one register written
// with its views, and the rendering a table view pays for a "Float" cell.
#include "emulator/core/memory/SlaveMemory.h"
#include "modbus/wire/ModbusConsts.h"

#include <benchmark/benchmark.h>

#include <array>

namespace {

constexpr int32_t FirstRegister = 100;

// A table as New leaves it, with distinct values so no read is of a constant.
void FillWithValues(TSlaveMemory& Memory)
{
    Memory.FillRegisters(true, 0);
    for (int32_t r = 1; r <= Memory.NumRegisters(); ++r)
        Memory.SetRegisterValue(r, static_cast<uint16_t>(r * 31));
}

void BM_GetRegisterValueEach(benchmark::State& State)
{
    TSlaveMemory memory;
    FillWithValues(memory);
    std::array<uint16_t, MaxReadRegisters> data {};
    for (auto _ : State) {
        for (int32_t i = 0; i < MaxReadRegisters; ++i)
            data[static_cast<size_t>(i)] = memory.GetRegisterValue(FirstRegister + i);
        benchmark::DoNotOptimize(data);
    }
    State.SetItemsProcessed(State.iterations() * MaxReadRegisters);
}
BENCHMARK(BM_GetRegisterValueEach);

// One memory for every thread of a benchmark, as the connections of one emulator share it.
TSlaveMemory& SharedMemory()
{
    static TSlaveMemory memory;
    [[maybe_unused]] static const bool filled = (FillWithValues(memory), true);
    return memory;
}

void BM_GetRegisterValues(benchmark::State& State)
{
    TSlaveMemory& memory = SharedMemory();
    std::array<uint16_t, MaxReadRegisters> data {};
    for (auto _ : State) {
        memory.GetRegisterValues(FirstRegister, MaxReadRegisters, data.data());
        benchmark::DoNotOptimize(data);
    }
    State.SetItemsProcessed(State.iterations() * MaxReadRegisters);
}
// The same read while other connections read the same memory: what the lock costs them.
BENCHMARK(BM_GetRegisterValues)->Threads(1)->Threads(2)->Threads(8)->UseRealTime();

void BM_SetRegisterValue(benchmark::State& State)
{
    TSlaveMemory memory;
    FillWithValues(memory);
    uint16_t value = 0;
    for (auto _ : State)
        memory.SetRegisterValue(500, ++value);
}
BENCHMARK(BM_SetRegisterValue);

void BM_FloatViewText(benchmark::State& State)
{
    uint32_t bits = 0x3F800000;
    for (auto _ : State) {
        benchmark::DoNotOptimize(FloatViewText(bits));
        bits += 0x00012345;
    }
}
BENCHMARK(BM_FloatViewText);

void BM_RegisterRow(benchmark::State& State)
{
    TSlaveMemory memory;
    FillWithValues(memory);
    for (auto _ : State)
        benchmark::DoNotOptimize(memory.RegisterRow(500));
}
BENCHMARK(BM_RegisterRow);

} // namespace

BENCHMARK_MAIN();
