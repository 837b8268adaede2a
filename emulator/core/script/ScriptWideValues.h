#pragma once
// The script's 64-bit and text access to the registers: conversions of Lua values to the
// registers' bits and back, kept apart from the host's dispatch.
#include <cstdint>
#include <string>

class TSlaveMemory;
struct lua_State;

/// Arg as 64 bits: an integer as its two's complement, a number from 2^63 to below 2^64 as
/// that unsigned value, any other number as ArgInteger reads it. Throws EConvertError.
uint64_t ArgBits64(lua_State* L, int Arg);
/// Pushes Value as an integer when it fits one, else as the nearest number.
void PushUnsigned64(lua_State* L, uint64_t Value);
/// Whether the optional argument Arg asks for the low byte of each register first.
bool OptionalSwap(lua_State* L, int Arg);

/// The characters of Count registers from RegNo, two per register (high byte first, or
/// low byte first when Swapped), without the zero bytes at the end.
std::string RegisterText(const TSlaveMemory& Memory, int32_t RegNo, int64_t Count, bool Swapped);
/// Stores Text from RegNo on, two characters per register, the last one padded with a
/// zero byte.
void SetRegisterText(TSlaveMemory& Memory, int32_t RegNo, const std::string& Text, bool Swapped);
