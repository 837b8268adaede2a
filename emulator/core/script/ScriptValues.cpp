/*
 * Reads script arguments from the Lua stack into C++ types and renders a script's result as text.
 * The Arg functions check the type or the conversion flag themselves and leave through
 * NotConvertible, which throws. ArgBoolean builds on ArgText and ArgMemoryNumber on ArgInteger, so
 * exceptions from those pass through. PushScriptResultText puts its answer back on the stack.
 */
#include "emulator/core/script/ScriptValues.h"

#include "common/base/Conversions.h"
#include "common/base/Errors.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <lua.hpp>

namespace {

[[noreturn]] void NotConvertible(lua_State* L, int Arg, const char* What)
{
    throw EConvertError(std::string(luaL_typename(L, Arg)) + " value does not convert to " + What);
}

} // namespace

int64_t ArgInteger(lua_State* L, int Arg)
{
    int isNumber = 0;
    const lua_Integer integer = lua_tointegerx(L, Arg, &isNumber);
    // Whole values that fit take this exact path; going through double would round large ones, as
    // 2^53 + 1 becomes 2^53.
    if (isNumber)
        return integer;
    const double number = lua_tonumberx(L, Arg, &isNumber);
    // 2^63 is exact as a double; anything from there on does not fit.
    constexpr double limit = 9223372036854775808.0;
    // A failed conversion leaves 0 here and is caught by the flag below; NaN fails the range
    // comparisons and is refused too. In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    const double rounded = std::nearbyint(number);
    if (!isNumber || !(rounded >= -limit && rounded < limit))
        NotConvertible(L, Arg, "an integer");
    return static_cast<int64_t>(rounded);
}

double ArgNumber(lua_State* L, int Arg)
{
    int isNumber = 0;
    const double number = lua_tonumberx(L, Arg, &isNumber);
    if (!isNumber)
        NotConvertible(L, Arg, "a number");
    return number;
}

bool ArgBoolean(lua_State* L, int Arg)
{
    switch (lua_type(L, Arg)) {
    case LUA_TBOOLEAN:
        return lua_toboolean(L, Arg);
    case LUA_TNUMBER:
        return lua_tonumber(L, Arg) != 0;
    case LUA_TSTRING:
        return StrToBoolBit(ArgText(L, Arg));
    default:
        NotConvertible(L, Arg, "a boolean");
    }
}

std::string ArgText(lua_State* L, int Arg)
{
    // lua_tolstring would turn a number into text; a number is not text here.
    if (lua_type(L, Arg) != LUA_TSTRING)
        NotConvertible(L, Arg, "text");
    size_t length = 0;
    const char* text = lua_tolstring(L, Arg, &length);
    return std::string(text, length);
}

int32_t ArgMemoryNumber(lua_State* L, int Arg)
{
    const int64_t index = ArgInteger(L, Arg);
    // The upper bound keeps index + 1 within int32_t: 2147483646 gives 2147483647. An index of -1
    // passes and becomes 0 by the addition itself.
    if (index < -1 || index >= std::numeric_limits<int32_t>::max())
        return 0;
    return static_cast<int32_t>(index + 1);
}

void PushScriptResultText(lua_State* L, int Index)
{
    // Pushing shifts what a negative index refers to, so it is made absolute first.
    Index = lua_absindex(L, Index);
    switch (lua_type(L, Index)) {
    case LUA_TNIL:
    case LUA_TNONE:
        lua_pushliteral(L, "Empty");
        return;
    case LUA_TBOOLEAN:
        lua_pushstring(L, lua_toboolean(L, Index) ? "True" : "False");
        return;
    case LUA_TNUMBER: {
        char text[64];
        if (lua_isinteger(L, Index))
            std::snprintf(text, sizeof text, "%lld", static_cast<long long>(lua_tointeger(L, Index)));
        else
            std::snprintf(text, sizeof text, "%.15g", lua_tonumber(L, Index));
        lua_pushstring(L, text);
        return;
    }
    case LUA_TSTRING:
        lua_pushvalue(L, Index);
        return;
    default: {
        const char* typeName = luaL_typename(L, Index);
        // A __name that is found stays on the stack beneath the result, which keeps the string
        // typeName points to alive.
        if (luaL_getmetafield(L, Index, "__name") == LUA_TSTRING)
            typeName = lua_tostring(L, -1);
        lua_pushfstring(L, "Object: %s", typeName);
        return;
    }
    }
}
