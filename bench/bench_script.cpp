// Script pacing: statements per second at ScriptSpeed 0, and what the statement hook
// costs. Each variant runs the same counting loop whose body and jump back share one
// line, so the line hook runs once per iteration: items per second are statements per
// second.
//
// - Hooked: the host's run (pending main-thread work and a yield at every statement).
// - EmptyHook: the same loop with a hook that does nothing (Lua's own hook cost).
// - NoHook: the same loop without any hook.
// - HostCalls: a statement that reads and writes a register through the host.
#include "common/headless/HeadlessMainThread.h"
#include "common/runtime/EventLog.h"
#include "emulator/core/memory/SlaveMemory.h"
#include "emulator/core/script/LuaSandbox.h"
#include "emulator/core/script/ScriptHost.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

namespace {

constexpr int LoopLength = 100000;

const std::string CountingLoop
    = "local n = 0\nfor i = 1, " + std::to_string(LoopLength) + " do n = n + 1 end\nreturn n\n";

std::string AsMain(const std::string& Body)
{
    return "function main()\n  ScriptSpeed = 0\n" + Body + "end\n";
}

struct THostBench {
    THeadlessMainThread MainThread;
    TEventLog EventLog { "" };
    TSlaveMemory Memory;
    TScriptHost Host { Memory, EventLog, MainThread, [] { return true; } };

    THostBench() { Memory.FillRegisters(true, 0); }

    void Run(benchmark::State& State, const std::string& Text)
    {
        for (auto _ : State) {
            const TScriptOutcome outcome = Host.TestRun(Text);
            if (outcome.Code != TScriptError::None) {
                State.SkipWithError(outcome.Message.c_str());
                return;
            }
        }
        State.SetItemsProcessed(State.iterations() * LoopLength);
    }
};

void Hooked(benchmark::State& State)
{
    THostBench bench;
    bench.Run(State, AsMain(CountingLoop));
}

void HostCalls(benchmark::State& State)
{
    THostBench bench;
    bench.Run(State,
        AsMain("for i = 1, " + std::to_string(LoopLength) + " do SetRegisterValue(0, GetRegisterValue(0) + 1) end\n"));
}

void NoOpHook(lua_State*, lua_Debug*) { }

void RunBare(benchmark::State& State, bool WithHook)
{
    for (auto _ : State) {
        TLuaSandbox sandbox;
        lua_State* L = sandbox.State();
        if (WithHook)
            lua_sethook(L, NoOpHook, LUA_MASKLINE, 0);
        if (sandbox.Load(CountingLoop) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK
            || lua_tointeger(L, -1) != LoopLength) {
            State.SkipWithError("the loop failed");
            return;
        }
    }
    State.SetItemsProcessed(State.iterations() * LoopLength);
}

void EmptyHook(benchmark::State& State)
{
    RunBare(State, true);
}

void NoHook(benchmark::State& State)
{
    RunBare(State, false);
}

} // namespace

BENCHMARK(Hooked)->Unit(benchmark::kMillisecond);
BENCHMARK(HostCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(EmptyHook)->Unit(benchmark::kMillisecond);
BENCHMARK(NoHook)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
