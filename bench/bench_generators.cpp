// Generators on a full register table: what one tick of 65 535 generated registers costs,
// and whether the tick thread at its least tick (10 ms) slows the request path. The
// request figures alternate rounds with the tick on and off in one run, so both see the
// same machine; the tick's share of a core is its thread's processor time over 3 s.
#include "emulator/core/generators/GeneratorRunner.h"
#include "modbus/server/ModBusServer.h"
#include "support/LoopbackClient.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Times generated registers in two ways over the same full table of settings. The first benchmark
// calls the generator set's tick directly on its own thread, so it measures the work alone. The
// second lets a runner tick in the background while a loopback client reads through a real server,
// both sharing one memory, and compares latencies with the runner started and stopped. Afterwards
// it runs the ticks without requests to measure their processor time.
constexpr int32_t Registers = 65535;

// Every register its own generator, the kinds taking turns.
TGeneratorSettings FullTable()
{
    // The kind follows from the address modulo 8, so addresses 7, 15, 23 and so on hold the
    // constant 42.
    const char* kinds[] = { "counter:period=100ms", "ramp:from=0,to=1000,period=5s", "sine:offset=500,amplitude=400",
        "square:low=1,high=9", "toggle", "random:min=0,max=1000,step=5", "uptime", "constant:value=42" };
    TGeneratorSettings settings;
    settings.TickMs = TGeneratorSettings::MinTickMs;
    for (int32_t address = 0; address < Registers; ++address)
        settings.Generators.push_back(ParseGenerator("holding:" + std::to_string(address), kinds[address % 8]));
    return settings;
}

void FillTable(TSlaveMemory& Memory)
{
    Memory.SetNumRegisters(Registers);
    Memory.FillRegisters(true, 0);
}

void BM_TickOf65535GeneratedRegisters(benchmark::State& State)
{
    TSlaveMemory memory;
    TSlaveMemory inputs;
    const TSlaveTables tables(memory, inputs);
    FillTable(memory);
    TGeneratorSet set(FullTable().Generators, {}, TByteOrder::CDAB, 1);
    double seconds = 0;
    for (auto _ : State) {
        // Simulated time moves 10 ms per iteration, however long the tick itself took.
        set.Tick(tables, { seconds, 1.7e9 + seconds });
        seconds += 0.01;
    }
    // Registers count from 1 here and generator addresses from 0: register 8 is address 7, and 7 %
    // 8 picks the constant.
    if (memory.GetRegisterValue(8) != 42)
        State.SkipWithError("the constant was not written");
    State.SetItemsProcessed(State.iterations() * Registers);
}
BENCHMARK(BM_TickOf65535GeneratedRegisters)->Unit(benchmark::kMillisecond);

// FC3 of 125 registers at Address, transaction id 1, unit 1.
std::vector<uint8_t> ReadRequest(uint16_t Address)
{
    // The address goes high byte first: 997 is sent as 0x03, 0xE5.
    return { 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, static_cast<uint8_t>(Address >> 8),
        static_cast<uint8_t>(Address), 0x00, 0x7D };
}

// Takes its own copy because nth_element reorders it; Values must not be empty. An even count
// gives the upper of the two middle values: index 24000 of 48000.
double Median(std::vector<double> Values)
{
    std::nth_element(Values.begin(), Values.begin() + static_cast<ptrdiff_t>(Values.size() / 2), Values.end());
    return Values[Values.size() / 2];
}

void BM_RequestPathBesideTheTickAt10ms(benchmark::State& State)
{
    // Declared before the server and the runner, which use it by reference, so it is destroyed
    // after them, also on the early return.
    TSlaveMemory memory;
    TSlaveMemory inputs;
    const TSlaveTables tables(memory, inputs);
    FillTable(memory);
    TModBusServer server;
    server.SetDefaultPort(0);
    server.SetOptions({ .MaxRegister = Registers + 1, .UnitID = 1 });
    server.SetOnReadHoldingRegisters(
        [&memory](TConnection&, int32_t RegNr, int32_t Count, TModRegisterData& Data, const TModBusRequestBuffer&) {
            memory.GetRegisterValues(RegNr, Count, Data.data());
        });
    server.SetActive(true);
    TGeneratorRunner runner(tables);
    const TGeneratorSettings settings = FullTable();
    constexpr int Rounds = 16;
    constexpr int RequestsPerRound = 3000;
    for (auto _ : State) {
        // Port 0 lets the system choose, so the port is known only once the server is active.
        TLoopbackClient client(server.BoundPort());
        std::vector<double> off, on;
        for (int round = 0; round < 2 * Rounds; ++round) {
            const bool ticking = round % 2 == 1;
            if (ticking)
                runner.Start(settings, {}, TByteOrder::CDAB);
            std::vector<double>& latencies = ticking ? on : off;
            for (int i = 0; i < RequestsPerRound; ++i) {
                // Strides through the table: i = 66 gives 65802 % 65410 = 392. The highest
                // possible start, 65409, ends at address 65533, still inside the table.
                const auto request = ReadRequest(static_cast<uint16_t>((i * 997) % (Registers - 125)));
                const auto start = std::chrono::steady_clock::now();
                client.Send(request);
                // 259 bytes are the 7-byte header, function code, byte count and 250 bytes of
                // data.
                if (client.Receive(259).size() != 259) {
                    State.SkipWithError("no answer");
                    return;
                }
                latencies.push_back(
                    std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
            }
            runner.Stop();
        }
        runner.Start(settings, {}, TByteOrder::CDAB);
        const uint64_t ticksBefore = runner.Ticks();
        const auto cpuBefore = runner.ThreadCpuTime();
        std::this_thread::sleep_for(3s);
        // Processor seconds per second of wall time: 0.03 s used over the 3 s gives 0.01 of a
        // core.
        const double share = std::chrono::duration<double>(runner.ThreadCpuTime() - cpuBefore).count() / 3;
        const uint64_t ticks = runner.Ticks() - ticksBefore;
        runner.Stop();
        State.counters["p50_off_us"] = Median(off);
        State.counters["p50_on_us"] = Median(on);
        State.counters["p50_ratio"] = Median(on) / Median(off);
        State.counters["tick_core_share"] = share;
        State.counters["ticks_per_s"] = static_cast<double>(ticks) / 3;
    }
}
// One iteration already holds 32 rounds of 3000 requests and the 3 s measurement.
BENCHMARK(BM_RequestPathBesideTheTickAt10ms)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
