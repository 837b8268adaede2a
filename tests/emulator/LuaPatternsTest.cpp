// The budgeted pattern functions against Lua's own: the same results and the same errors,
// and an error instead of hours of backtracking.
#include "emulator/core/script/LuaPatterns.h"

#include <gtest/gtest.h>

#include <lua.hpp>
#include <memory>
#include <string>

namespace {

// Evaluates Expression in a state with Lua's standard library, the budgeted pattern
// functions installed when Budgeted; returns its values as "type:value" words, or the error.
std::string Evaluate(const std::string& Expression, bool Budgeted)
{
    // lua_close is the deleter, so the state goes away on both returns, after the message or
    // result has been copied into the std::string.
    const std::unique_ptr<lua_State, decltype(&lua_close)> state(luaL_newstate(), lua_close);
    lua_State* L = state.get();
    luaL_openlibs(L);
    if (Budgeted) {
        // InstallBudgetedPatterns finds the string library's table on top of the stack. Strings
        // look up their methods in this same table, so calls such as ('a'):find() reach the
        // budgeted functions too.
        lua_getglobal(L, LUA_STRLIBNAME);
        InstallBudgetedPatterns(L);
        lua_pop(L, 1);
    }
    // table.pack keeps the count in n, so nil results are shown as well, even at the end. The
    // expression stands on the chunk's sixth line, which is the line number that error messages
    // carry.
    const std::string chunk = "local function show(...)\n"
                              "  local t = table.pack(...)\n"
                              "  for i = 1, t.n do t[i] = type(t[i]) .. ':' .. tostring(t[i]) end\n"
                              "  return table.concat(t, ' ')\n"
                              "end\n"
                              "return show("
        + Expression + ")";
    if (luaL_dostring(L, chunk.c_str()) != LUA_OK)
        return std::string("error: ") + lua_tostring(L, -1);
    return lua_tostring(L, -1);
}

class PatternConformanceTest : public ::testing::TestWithParam<const char*> { };

TEST_P(PatternConformanceTest, AgreesWithLua)
{
    // Lua's own answer is the expected value, so no results are written down here and the test
    // follows whichever Lua is linked in. Error texts must agree word for word, as Evaluate
    // returns them like results.
    const std::string expected = Evaluate(GetParam(), false);
    EXPECT_EQ(Evaluate(GetParam(), true), expected) << GetParam();
}

// Helpers that make an iteration one expression.
#define GMATCH(Text, Pattern, ...)                                                                                     \
    "(function() local t = {} for a, b in (" Text "):gmatch(" Pattern __VA_OPT__(, ) __VA_ARGS__                       \
        ") do t[#t + 1] = tostring(a) .. '/' .. tostring(b) end return table.concat(t, ',') end)()"

// Start positions are the main edge: -10 is held to the first letter, 4 still finds an empty match
// after the last of three letters, and 10 finds nothing. 1.0 passes as an integer but 1.5 is an
// error. Zero bytes are written as Lua escapes, because a real one would end the C string.
INSTANTIATE_TEST_SUITE_P(Find, PatternConformanceTest,
    ::testing::Values("('hello world'):find('o w')", "('hello'):find('l+')", "('a.b'):find('.', 1, true)",
        "('a.b'):find('%.')", "('a+b'):find('+', 1, true)", "('abc'):find('b', -1)", "('abc'):find('b', -10)",
        "('abc'):find('', 10)", "('abc'):find('', 4)", "('abc'):find('^b')", "('abc'):find('^a')", "('abc'):find('c$')",
        "('a$c'):find('$c')", "('THE (quick) fox'):find('%((%a+)%)')", "('  x'):find('^%s*()')",
        "('a\\0b'):find('\\0')", "('a\\0b'):find('%z')", "('abc'):find('b', 1.0)", "('abc'):find('b', 1.5)",
        "string.find('abc')", "(''):find('')", "('abc'):find('b()')", "('abc'):find('[%a-z]+')",
        "('a-%'):find('[a-%%]+')",
        // A back reference to a position capture matches nothing, at once.
        "('abc'):find('()%1')"));

// Inside a set, a ] right after the opening bracket and a - at the end stand for themselves. The
// frontier %f treats the places before and after the text as a zero byte, so %f[%z] matches at the
// end of 'hello'.
INSTANTIATE_TEST_SUITE_P(Match, PatternConformanceTest,
    ::testing::Values("('key = value'):match('(%w+)%s*=%s*(%w+)')", "('2024-01-02'):match('(%d+)-(%d+)-(%d+)')",
        "('f([x](y))z'):match('%b()')", "('((('):match('%b()')", "('THE (quick) fox'):match('%f[%a]%a+', 2)",
        "('hello'):match('%f[%z]')", "('hello hello'):match('(h%a+) %1')", "('abc'):match('()b()')",
        "('aaa'):match('a-b')", "('aaab'):match('^(a-)(a*)b$')", "('x]'):match('[%]]')", "(']'):match('[]]')",
        "('-'):match('[a-]')", "('^'):match('[%^]')", "('b'):match('[^a]')", "('a'):match('[^%a]')",
        "('abc'):match('a?b?c?d?')", "('aXb'):match('%u')", "('a1_ '):match('[%w_]+')", "('a b'):match('%S+$')",
        "('A1b2'):match('%A%D')", "('x!\\1'):match('%p%c')", "('0Fg'):match('%x+')", "('a.b'):match('.-%.(.*)')",
        "('abc'):match('((a)(b))')", "('abc'):match('(a)(b)(c)', 2)", "(''):match('.*')", "('abc'):match('.-$')",
        "('THE END'):match('%f[%A]')", "('x'):match('%f[%a]')"));

// In gmatch a leading ^ is no anchor but a plain character, so '^a' is found twice in '^a^a'. The
// last argument is the start position; -2 counts from the end and begins at the fifth letter of
// 'abcabc'.
INSTANTIATE_TEST_SUITE_P(Gmatch, PatternConformanceTest,
    ::testing::Values(GMATCH("'a=1, b=2'", "'(%w+)=(%w+)'"), GMATCH("'abc'", "''"), GMATCH("'axxb'", "'x*'"),
        GMATCH("'abcabc'", "'b'", "3"), GMATCH("'abcabc'", "'b'", "-2"), GMATCH("'^a^a'", "'^a'"),
        GMATCH("'one two'", "'()(%a+)'"), GMATCH("'abc'", "'.'", "10")));

// A nil or false from the table or function keeps the matched text. Empty matches count too: 'x*'
// on 'abc' matches at four places and gives '-a-b-c-'. An anchored pattern replaces at most once,
// so 'aaa' becomes 'zaa'.
INSTANTIATE_TEST_SUITE_P(Gsub, PatternConformanceTest,
    ::testing::Values("('hello world'):gsub('o', '0')", "('hello'):gsub('', '-')", "('abc'):gsub('%w', '%0%0')",
        "('abc'):gsub('(a)(b)', '%2%1')", "('abc'):gsub('b', '%%')", "('abc'):gsub('b', 5)",
        "('abc'):gsub('.', {a = 'x', b = false})", "('abc'):gsub('.', {a = 1})",
        "('abc'):gsub('%w', function(c) return c:upper() end, 2)", "('abc'):gsub('%w', function() end)",
        "('abc'):gsub('x*', '-')", "('abc'):gsub('^a', 'z')", "('aaa'):gsub('^a', 'z')", "('abc'):gsub('()', '%1')",
        "('abc'):gsub('b', 'x', 0)", "('abc'):gsub('b', 'x', -1)", "('a b'):gsub('(%w)', '<%1>')",
        "('abc'):gsub('^', '>')", "('abc'):gsub('$', '<')", "('abc'):gsub('(a)()%2', 'x')"));

// 33 open captures are one more than Lua's usual 32. The 300 optional letters nest deeper than the
// matcher's usual depth limit of 200, so the budgeted functions must keep that limit and its
// message beside their own.
INSTANTIATE_TEST_SUITE_P(Errors, PatternConformanceTest,
    ::testing::Values("('a'):find('%')", "('a'):find('[a')", "('a'):find('[')", "('a'):find('[^')", "('a'):find('(')",
        "('a'):find(')')", "('a'):find('%1')", "('a'):find('(a)%2')", "('a'):find('%b')", "('a'):find('%ba')",
        "('a'):find('%fa')", "('a'):gsub('a', '%2')", "('a'):gsub('a', '%x')", "('a'):gsub('a', '%')",
        "('a'):gsub('(a', 'x')", "('abc'):gsub('.', {a = true})", "('abc'):gsub('.', function() return {} end)",
        "('abc'):gsub('b', nil)", "('a'):find(('('):rep(33))", "('a'):rep(300):match(('a?'):rep(300) .. 'b')"));

TEST(PatternBudget, EndsBacktrackingThatWouldTakeHours)
{
    // Without a b in the text, five lazy repeats try every way to divide 100000 letters, which
    // grows with about the fifth power of the length.
    const std::string result = Evaluate("('a'):rep(1e5):find('.-.-.-.-.-b')", true);
    EXPECT_NE(result.find(":6: pattern match takes too many steps"), std::string::npos) << result;
}

// The first text has (1 << 24) // 3 = 5592405 spaces, and select(2, ...) picks gsub's count of
// them. In the second, x- grows letter by letter from the first position and meets the y at
// 16777217. Both take steps in proportion to the length, so the budget must not end them.
TEST(PatternBudget, LeavesLinearWorkOnLongTextsAlone)
{
    // 16 MiB, a quarter of what a script may hold.
    EXPECT_EQ(Evaluate("select(2, ('ab '):rep((1 << 24) // 3):gsub('%s+', '_'))", true), "number:5592405");
    EXPECT_EQ(Evaluate("(('x'):rep(1 << 24) .. 'y'):find('x-y')", true), "number:1 number:16777217");
}

} // namespace
