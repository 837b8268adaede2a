#pragma once
// How a value wider than one register lies in consecutive registers. A letter is a byte of
// the value, A the most significant; each pair of letters is one register, first register
// first. Devices differ in both the order of their words and of the bytes inside a word,
// so all four combinations occur in the field. 64-bit values extend the same rule to four
// registers (ABCD: ABCDEFGH, CDAB: GHEFCDAB, BADC: BADCFEHG, DCBA: HGFEDCBA).
#include <cstdint>
#include <optional>
#include <string_view>

enum class TByteOrder {
    ABCD, ///< high word first, each word big-endian
    CDAB, ///< low word first, each word big-endian
    BADC, ///< high word first, bytes of each word swapped
    DCBA, ///< low word first, bytes of each word swapped
};

/// Whether the register holding the most significant word comes first.
constexpr bool HighWordFirst(TByteOrder Order)
{
    return Order == TByteOrder::ABCD || Order == TByteOrder::BADC;
}

/// Whether the two bytes inside each register are swapped.
constexpr bool SwapsBytes(TByteOrder Order)
{
    return Order == TByteOrder::BADC || Order == TByteOrder::DCBA;
}

constexpr uint16_t SwapWordBytes(uint16_t Word)
{
    return static_cast<uint16_t>(Word << 8 | Word >> 8);
}

/// The registers Words (1, 2 or 4) that hold the low 16 * Words bits of Value.
constexpr void SplitValue(TByteOrder Order, uint64_t Value, int Words, uint16_t* Registers)
{
    for (int i = 0; i < Words; ++i) {
        const int significance = HighWordFirst(Order) ? Words - 1 - i : i;
        const auto word = static_cast<uint16_t>(Value >> (16 * significance));
        Registers[i] = SwapsBytes(Order) ? SwapWordBytes(word) : word;
    }
}

/// The value that Words (1, 2 or 4) consecutive registers hold.
constexpr uint64_t JoinValue(TByteOrder Order, const uint16_t* Registers, int Words)
{
    uint64_t value = 0;
    for (int i = 0; i < Words; ++i) {
        const int significance = HighWordFirst(Order) ? Words - 1 - i : i;
        const uint16_t word = SwapsBytes(Order) ? SwapWordBytes(Registers[i]) : Registers[i];
        value |= uint64_t { word } << (16 * significance);
    }
    return value;
}

/// "ABCD", "CDAB", "BADC" or "DCBA".
constexpr const char* ByteOrderName(TByteOrder Order)
{
    switch (Order) {
    case TByteOrder::ABCD:
        return "ABCD";
    case TByteOrder::CDAB:
        return "CDAB";
    case TByteOrder::BADC:
        return "BADC";
    case TByteOrder::DCBA:
        break;
    }
    return "DCBA";
}

/// The order named Text (one of the four names, any case); none for any other text.
std::optional<TByteOrder> ByteOrderNamed(std::string_view Text);
