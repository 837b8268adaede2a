/*
 * Converts bits and 16-bit values between wire bytes and event arrays, and bytes to hexadecimal
 * text. The two readers fill their whole destination, with zeros past the end of the source; the
 * two writers take their length from the source and leave it to the caller to provide room.
 */
#include "modbus/wire/ModbusUtils.h"

#include "modbus/wire/ModbusTypes.h"

#include <algorithm>
#include <cassert>

std::string BytesToHex(std::span<const uint8_t> Bytes)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text(Bytes.size() * 2, '0');
    for (size_t i = 0; i < Bytes.size(); ++i) {
        text[2 * i] = Digits[Bytes[i] >> 4];
        text[2 * i + 1] = Digits[Bytes[i] & 0x0F];
    }
    return text;
}

void UnpackCoils(std::span<const uint8_t> Bytes, std::span<bool> Coils)
{
    // For 10 coils, 2 bytes hold 16 bits and all 10 are read; 1 byte gives 8, and the last two
    // coils become false.
    const size_t held = std::min(Coils.size(), Bytes.size() * 8);
    for (size_t i = 0; i < held; ++i)
        Coils[i] = (Bytes[i / 8] >> (i % 8) & 1) != 0;
    std::fill(Coils.begin() + static_cast<ptrdiff_t>(held), Coils.end(), false);
}

size_t PackCoils(std::span<const bool> Coils, std::span<uint8_t> Bytes)
{
    const size_t count = (Coils.size() + 7) / 8;
    assert(Bytes.size() >= count);
    // The loop only sets bits, so earlier contents must go first.
    std::fill_n(Bytes.begin(), count, uint8_t(0));
    for (size_t i = 0; i < Coils.size(); ++i)
        if (Coils[i])
            Bytes[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
    return count;
}

void WordsFromWire(std::span<const uint8_t> Bytes, std::span<uint16_t> Words)
{
    const size_t held = std::min(Words.size(), Bytes.size() / 2);
    for (size_t i = 0; i < held; ++i)
        Words[i] = GetWord(Bytes, 2 * i);
    std::fill(Words.begin() + static_cast<ptrdiff_t>(held), Words.end(), uint16_t(0));
}

size_t WordsToWire(std::span<const uint16_t> Words, std::span<uint8_t> Bytes)
{
    assert(Bytes.size() >= 2 * Words.size());
    for (size_t i = 0; i < Words.size(); ++i)
        PutWord(Bytes, 2 * i, Words[i]);
    return 2 * Words.size();
}
