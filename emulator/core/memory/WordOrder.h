#pragma once
// How a pair of registers holds a 32-bit value (the "DWord" and "Float" views, their
// commits and the D and F operations). Devices differ: many put the low word in the lower
// register, many others the high word.
#include <cstdint>

enum class TWordOrder { LowWordFirst, HighWordFirst };

/// The 32-bit value of register First and the register after it, Second.
constexpr uint32_t JoinWords(TWordOrder Order, uint16_t First, uint16_t Second)
{
    return Order == TWordOrder::LowWordFirst ? First | uint32_t { Second } << 16 : Second | uint32_t { First } << 16;
}

/// The word Value puts into the first register of its pair.
constexpr uint16_t FirstWord(TWordOrder Order, uint32_t Value)
{
    return static_cast<uint16_t>(Order == TWordOrder::LowWordFirst ? Value : Value >> 16);
}

/// The word Value puts into the second register of its pair.
constexpr uint16_t SecondWord(TWordOrder Order, uint32_t Value)
{
    return static_cast<uint16_t>(Order == TWordOrder::LowWordFirst ? Value >> 16 : Value);
}
