#pragma once
// string.find, match, gmatch and gsub with Lua's pattern language under a work budget.
//
// Lua's own matcher backtracks inside C, where no hook fires, so a pattern such as
// ".-.-.-.-.-b" over a long text would hold the script's thread for hours, out of reach
// of any stop. These replacements match as Lua 5.4 does, but count their steps (each
// pattern item tried at a place in the text, each character a repetition scans); a call
// that needs more than its budget raises a Lua error, which ends the run unless the
// script catches it.
#include <cstdint>

struct lua_State;

/// Steps every call may take, whatever the length of its text.
constexpr uint64_t PatternBaseBudget = uint64_t { 1 } << 22;
/// Steps a call may take in addition for each byte of the text it searches.
constexpr uint64_t PatternBudgetPerByte = 32;

/// Replaces find, match, gmatch and gsub of the string table at the top of L's stack.
void InstallBudgetedPatterns(lua_State* L);
