// libFuzzer target for the budgeted pattern functions: string.find, match, gmatch and gsub
// give what Lua's own give, values and error messages alike (a malformed pattern is the
// same error in both), on patterns, texts and replacements made from the input. A call that
// runs out of its step budget is not compared: Lua's own would backtrack as long as it takes.
//
// Input: byte 0 picks the function (bits 0-1), whether find gets its plain argument (bit 2)
// and its value (bit 3), and gsub's kind of replacement (bits 4-7); byte 1 the start
// position, byte 2 gsub's count, byte 3 a number replacement; the rest is the pattern, the
// text and a replacement string, split by 0xFF bytes, each byte picking a token.
#include "common/base/Translation.h"
#include "emulator/core/script/LuaPatterns.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <lua.hpp>
#include <string>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 64> PatternTokens { "a", "b", "c", "x", "1", " ", ".", "%a", "%d", "%s", "%w",
    "%p", "%l", "%u", "%x", "%c", "%g", "%z", "%A", "%S", "%W", "%.", "%%", "%]", "%(", "%", "[", "]", "[^", "-", "a-c",
    "^", "$", "*", "+", "?", "(", ")", "()", "%b()", "%bab", "%b", "%f[%w]", "%f[%W]", "%f[a]", "%f", "%1", "%2", "%0",
    "%9", std::string_view("\0", 1), "\xE9", "[%a_]", "[a-]", "[]]", "[^%s]", "*", "-", "+", "?", "a", ".", "(", ")" };
constexpr char TextChars[] = "aaabbbc1 ()x_-.%]^$\0\xE9\n";
constexpr std::string_view TextBytes { TextChars, sizeof TextChars - 1 };
constexpr std::array<std::string_view, 10> ReplacementTokens { "x", "%0", "%1", "%2", "%3", "%%", "%", "%a", "-",
    std::string_view("\0", 1) };
constexpr size_t MaxPatternTokens = 512; // enough items to reach the matcher's depth limit
constexpr size_t MaxTextBytes = 64;
constexpr size_t MaxReplacementTokens = 16;
constexpr uint8_t Separator = 0xFF;

// Arguments: function (0 find, 1 match, 2 gmatch, 3 gsub), text, pattern, start, plain,
// replacement kind, replacement text, replacement number, count. Returns the results as
// one string; every call goes through the global string table.
constexpr const char* Runner = R"lua(
local what, s, p, init, plain, kind, text, number, n = ...
local function show(...)
  local t = table.pack(...)
  for i = 1, t.n do
    local v = t[i]
    t[i] = type(v) == 'string' and ('%q'):format(v) or (math.type(v) or type(v)) .. ':' .. tostring(v)
  end
  return table.concat(t, ' ')
end
if what == 0 then return show(string.find(s, p, init, plain)) end
if what == 1 then return show(string.match(s, p, init)) end
if what == 2 then
  local out = {}
  local next = string.gmatch(s, p, init)
  while true do
    local r = table.pack(next())
    if r.n == 0 then break end
    out[#out + 1] = show(table.unpack(r, 1, r.n))
  end
  return table.concat(out, ' | ')
end
local replacements = {
  text, number,
  { a = '<A>', b = false, c = {}, ['1'] = 'one', [1] = 7, [2] = 'two', [''] = 'E', ab = 'AB' },
  function(...) return (select(1, ...)) end,
  function(...) return (select(2, ...)) end,
  function(...) return (select(3, ...)) end,
  function() return {} end,
  function() return true end,
  nil,
}
return show(string.gsub(s, p, replacements[kind % 9 + 1], n))
)lua";

struct TState {
    lua_State* L;
    int RunnerRef;
};

TState NewState(bool Budgeted)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (Budgeted) {
        lua_getglobal(L, LUA_STRLIBNAME);
        InstallBudgetedPatterns(L);
        lua_pop(L, 1);
    }
    if (luaL_loadstring(L, Runner) != LUA_OK)
        std::abort();
    return { L, luaL_ref(L, LUA_REGISTRYINDEX) };
}

struct TCase {
    int What = 0;
    std::string Text;
    std::string Pattern;
    std::string Replacement;
    uint8_t Flags = 0;
    uint8_t Init = 0;
    uint8_t Count = 0;
    uint8_t Number = 0;
};

// 0x80: no argument; 0x7F and 0x81 the extremes; any other byte a small signed number.
void PushPosition(lua_State* L, uint8_t Byte)
{
    if (Byte == 0x80)
        lua_pushnil(L);
    else if (Byte == 0x7F)
        lua_pushinteger(L, LUA_MAXINTEGER);
    else if (Byte == 0x81)
        lua_pushinteger(L, LUA_MININTEGER);
    else
        lua_pushinteger(L, static_cast<int8_t>(Byte));
}

std::string Run(TState& State, const TCase& Case)
{
    lua_State* L = State.L;
    lua_settop(L, 0);
    lua_rawgeti(L, LUA_REGISTRYINDEX, State.RunnerRef);
    lua_pushinteger(L, Case.What);
    lua_pushlstring(L, Case.Text.data(), Case.Text.size());
    lua_pushlstring(L, Case.Pattern.data(), Case.Pattern.size());
    PushPosition(L, Case.Init);
    if ((Case.Flags & 4) != 0)
        lua_pushboolean(L, (Case.Flags & 8) != 0);
    else
        lua_pushnil(L);
    lua_pushinteger(L, Case.Flags >> 4);
    lua_pushlstring(L, Case.Replacement.data(), Case.Replacement.size());
    lua_pushinteger(L, static_cast<int8_t>(Case.Number));
    if (static_cast<int8_t>(Case.Count) > -3 && static_cast<int8_t>(Case.Count) < 10)
        lua_pushinteger(L, static_cast<int8_t>(Case.Count));
    else
        lua_pushnil(L);
    const bool ok = lua_pcall(L, 9, 1, 0) == LUA_OK;
    size_t length = 0;
    const char* result = lua_tolstring(L, -1, &length);
    return (ok ? "ok: " : "error: ") + std::string(result ? result : "(no message)", length);
}

// The bytes up to the next separator, the first Max of them each mapped by Token.
template <typename TToken> std::string Section(const uint8_t*& Data, const uint8_t* End, size_t Max, TToken Token)
{
    std::string out;
    for (size_t count = 0; Data < End && *Data != Separator; ++Data, ++count)
        if (count < Max)
            out += Token(*Data);
    if (Data < End)
        ++Data;
    return out;
}

template <size_t N> auto From(const std::array<std::string_view, N>& Table)
{
    return [&Table](uint8_t Byte) { return Table[Byte % N]; };
}

// Bytes as a Lua string literal, ready for a unit test of the difference.
std::string Literal(lua_State* L, std::string_view Bytes)
{
    lua_getglobal(L, LUA_STRLIBNAME);
    lua_getfield(L, -1, "format");
    lua_pushliteral(L, "%q");
    lua_pushlstring(L, Bytes.data(), Bytes.size());
    lua_call(L, 2, 1);
    std::string literal = lua_tostring(L, -1);
    lua_pop(L, 2);
    return literal;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    static TState stock = NewState(false);
    static TState budgeted = NewState(true);
    // Raised by the C function, the error names the line of its Lua caller first.
    static const std::string budgetError = std::string(": ") + Tr("pattern match takes too many steps");
    if (Size < 4)
        return 0;
    TCase c;
    c.Flags = Data[0];
    c.What = Data[0] & 3;
    c.Init = Data[1];
    c.Count = Data[2];
    c.Number = Data[3];
    const uint8_t* at = Data + 4;
    const uint8_t* end = Data + Size;
    c.Pattern = Section(at, end, MaxPatternTokens, From(PatternTokens));
    c.Text = Section(at, end, MaxTextBytes, [](uint8_t Byte) { return TextBytes.substr(Byte % TextBytes.size(), 1); });
    c.Replacement = Section(at, end, MaxReplacementTokens, From(ReplacementTokens));

    const std::string ours = Run(budgeted, c);
    if (ours.starts_with("error: ") && ours.ends_with(budgetError))
        return 0;
    const std::string theirs = Run(stock, c);
    if (ours != theirs) {
        std::fprintf(stderr,
            "function %d, text %s, pattern %s, replacement %s, flags 0x%02X, start 0x%02X, count 0x%02X, number %d\n"
            "ours:  %s\nLua's: %s\n",
            c.What, Literal(stock.L, c.Text).c_str(), Literal(stock.L, c.Pattern).c_str(),
            Literal(stock.L, c.Replacement).c_str(), c.Flags, c.Init, c.Count, static_cast<int8_t>(c.Number),
            Literal(stock.L, ours).c_str(), Literal(stock.L, theirs).c_str());
        std::abort();
    }
    return 0;
}
