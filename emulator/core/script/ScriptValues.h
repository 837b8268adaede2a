#pragma once
// Conversions between the values a script passes or returns and the host's types.
// The Arg functions read the Lua stack without ever raising a Lua error (they throw
// EConvertError instead), so host calls may use them inside C++ frames.
#include <cstdint>
#include <string>

struct lua_State;

/// Arg as an integer: integers as they are, other numbers and numeric texts rounded half
/// to even. Throws EConvertError for anything else and for numbers beyond 64 bits.
int64_t ArgInteger(lua_State* L, int Arg);

/// Arg as a floating-point number (numbers and numeric texts). Throws EConvertError.
double ArgNumber(lua_State* L, int Arg);

/// Arg as a boolean: booleans, numbers (true when not zero) and the bit table's texts
/// (a number, or true/false in any case). Throws EConvertError for anything else.
bool ArgBoolean(lua_State* L, int Arg);

/// Arg as text; only strings are text. Throws EConvertError.
std::string ArgText(lua_State* L, int Arg);

/// The memory number of the script's 0-based index at Arg: index + 1, or 0, which is
/// outside every table, when it does not fit. Throws EConvertError like ArgInteger.
int32_t ArgMemoryNumber(lua_State* L, int Arg);

/// Pushes the status-line text of the value at Index: "True"/"False", numbers as text,
/// strings as they are, "Empty" for nil, "Object: " and the type (or its __name) for
/// the rest. May raise a Lua memory error: call it inside a protected call only.
void PushScriptResultText(lua_State* L, int Index);
