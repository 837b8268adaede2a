#pragma once
// Packing routines between the wire and the event data: pure functions on byte spans.
// Each moves as many items as its destination span holds; a source that runs short
// reads as zeros, and a Count of 0 moves nothing.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

/// Two upper-case hexadecimal digits per byte, no separator.
std::string BytesToHex(std::span<const uint8_t> Bytes);

/// Coils.size() bits from Bytes, least significant bit of each byte first.
void UnpackCoils(std::span<const uint8_t> Bytes, std::span<bool> Coils);

/// Packs Coils into bits, least significant first, the unused high bits of the last byte 0;
/// returns the byte count ceil(Coils.size() / 8). Bytes must hold that many.
size_t PackCoils(std::span<const bool> Coils, std::span<uint8_t> Bytes);

/// Words.size() big-endian values from Bytes.
void WordsFromWire(std::span<const uint8_t> Bytes, std::span<uint16_t> Words);

/// Words as big-endian values; returns the byte count 2 * Words.size(). Bytes must hold that many.
size_t WordsToWire(std::span<const uint16_t> Words, std::span<uint8_t> Bytes);
