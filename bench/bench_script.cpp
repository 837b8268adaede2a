// Script pacing: statements per second at ScriptSpeed 0, and what the statement hook
// costs. Each variant runs the same counting loop whose body and jump back share one
// line, so the line hook runs once per iteration: items per second are statements per
// second.
//
// - Hooked: the host's run on its thread (a yield at every statement), started and
//   waited for as the script window does.
// - EmptyHook: the same loop with a hook that does nothing (Lua's own hook cost).
// - NoHook: the same loop without any hook.
// - HostCalls: a statement that reads and writes a register through the host.
// - Patterns: string.gsub and string.find over a 1 MiB text, budgeted and Lua's own,
//   without any hook; items are bytes.
#include "common/headless/HeadlessMainThread.h"
#include "common/runtime/EventLog.h"
#include "emulator/core/memory/InputTables.h"
#include "emulator/core/memory/SlaveMemory.h"
#include "emulator/core/script/LuaPatterns.h"
#include "emulator/core/script/LuaSandbox.h"
#include "emulator/core/script/ScriptHost.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>
#include <memory>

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
    TSlaveMemory Inputs;
    TSlaveTables Tables { Memory, Inputs };
    TScriptHost Host { Tables, EventLog, MainThread, [] { return true; } };

    THostBench() { Memory.FillRegisters(true, 0); }

    void Run(benchmark::State& State, const std::string& Text)
    {
        for (auto _ : State) {
            TScriptOutcome outcome;
            Host.StartTestRun(Text, [&outcome](const TScriptOutcome& finished) { outcome = finished; });
            if (!Host.WaitForRun(std::chrono::minutes(1)) || outcome.Code != TScriptError::None) {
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

constexpr int PatternTextLength = 1 << 20;

// Arg 0: Lua's own functions, 1: the budgeted ones.
void Patterns(benchmark::State& State, const char* Expression)
{
    const std::unique_ptr<lua_State, decltype(&lua_close)> state(luaL_newstate(), lua_close);
    lua_State* L = state.get();
    luaL_openlibs(L);
    if (State.range(0) == 1) {
        lua_getglobal(L, LUA_STRLIBNAME);
        InstallBudgetedPatterns(L);
        lua_pop(L, 1);
    }
    const std::string setup = "text = ('key = value; '):rep(" + std::to_string(PatternTextLength / 13) + ")";
    const std::string chunk = std::string("return ") + Expression;
    if (luaL_dostring(L, setup.c_str()) != LUA_OK) {
        State.SkipWithError("setup failed");
        return;
    }
    for (auto _ : State) {
        if (luaL_dostring(L, chunk.c_str()) != LUA_OK) {
            State.SkipWithError(lua_tostring(L, -1));
            return;
        }
        lua_settop(L, 0);
    }
    State.SetBytesProcessed(State.iterations() * PatternTextLength);
}

void PatternGsub(benchmark::State& State)
{
    Patterns(State, "(text:gsub('(%w+)%s*=%s*(%w+)', '%2=%1'))");
}

void PatternFindMissing(benchmark::State& State)
{
    Patterns(State, "text:find('%d+%.%d+')");
}

} // namespace

// The run happens on the script's thread: only wall time says what it costs.
BENCHMARK(Hooked)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(HostCalls)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EmptyHook)->Unit(benchmark::kMillisecond);
BENCHMARK(NoHook)->Unit(benchmark::kMillisecond);
BENCHMARK(PatternGsub)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PatternFindMissing)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
