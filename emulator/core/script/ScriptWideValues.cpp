/*
 * Carries 64-bit integers and text between Lua values and 16-bit registers. Lua integers are
 * signed, so unsigned values from 2^63 up travel as floating-point numbers in both directions. The
 * text functions gather all registers in one buffer and make a single memory call.
 */
#include "emulator/core/script/ScriptWideValues.h"

#include "emulator/core/memory/SlaveMemory.h"
#include "emulator/core/script/ScriptValues.h"

#include <algorithm>
#include <lua.hpp>
#include <vector>

namespace {
constexpr double TwoTo63 = 9223372036854775808.0;
constexpr int64_t MaxRegisters = 65535;
} // namespace

uint64_t ArgBits64(lua_State* L, int Arg)
{
    if (!lua_isinteger(L, Arg) && lua_type(L, Arg) == LUA_TNUMBER) {
        const double value = lua_tonumber(L, Arg);
        // Both bounds are exact doubles, so the cast stays in range: 2^63 gives
        // 0x8000000000000000. Numeric strings skip this branch and go to ArgInteger.
        if (value >= TwoTo63 && value < 2 * TwoTo63)
            return static_cast<uint64_t>(value);
    }
    return static_cast<uint64_t>(ArgInteger(L, Arg));
}

void PushUnsigned64(lua_State* L, uint64_t Value)
{
    if (Value <= static_cast<uint64_t>(INT64_MAX))
        lua_pushinteger(L, static_cast<lua_Integer>(Value));
    else
        lua_pushnumber(L, static_cast<lua_Number>(Value));
}

bool OptionalSwap(lua_State* L, int Arg)
{
    return !lua_isnoneornil(L, Arg) && ArgBoolean(L, Arg);
}

std::string RegisterText(const TSlaveMemory& Memory, int32_t RegNo, int64_t Count, bool Swapped)
{
    // Clamping comes before the narrowing cast; a negative Count reads nothing.
    const auto registers = static_cast<int32_t>(std::clamp<int64_t>(Count, 0, MaxRegisters));
    std::vector<uint16_t> values(static_cast<size_t>(registers));
    Memory.GetRegisterValues(RegNo, registers, values.data());
    std::string text;
    for (const uint16_t value : values) {
        const auto high = static_cast<char>(value >> 8);
        const auto low = static_cast<char>(value & 0xFF);
        text += Swapped ? low : high;
        text += Swapped ? high : low;
    }
    // With zero bytes only, npos + 1 wraps to 0 and everything is erased; zeros between characters
    // stay.
    text.erase(text.find_last_not_of('\0') + 1);
    return text;
}

void SetRegisterText(TSlaveMemory& Memory, int32_t RegNo, const std::string& Text, bool Swapped)
{
    std::vector<uint16_t> values((Text.size() + 1) / 2);
    for (size_t i = 0; i < Text.size(); ++i) {
        // Without unsigned char, a byte above 127 could sign-extend into its neighbour's half.
        // "ABC" gives 0x4142, 0x4300, or swapped 0x4241, 0x0043.
        const auto byte = static_cast<uint16_t>(static_cast<unsigned char>(Text[i]));
        const bool high = (i % 2 == 0) != Swapped;
        values[i / 2] |= high ? static_cast<uint16_t>(byte << 8) : byte;
    }
    Memory.SetRegisterValues(RegNo, static_cast<int32_t>(values.size()), values.data());
}
