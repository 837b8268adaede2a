#pragma once
// The texts the memory tables show for a number: every view column of a row is one of
// these renderings of the number it was last computed from. The reverse direction tells
// whether a text is exactly such a rendering, so a table read from a file can be held as
// numbers wherever its texts are the ones the memory itself would have written.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// Columns of the register table, in file and view order.
enum TRegisterColumn { NoCol, ValueCol, WordCol, DWordCol, FloatCol, HexCol, BinaryCol, InfoCol, RegisterColCount };
/// Columns of the bit table, in file and view order.
enum TBitColumn { BitNoCol, BitBinaryCol, BitInfoCol, BitColCount };

/// The text of register column Col for Source: "No" its decimal, "Value" the unsigned and
/// "Word" the signed decimal of the low 16 bits, "DWord" the signed 32-bit decimal,
/// "Float" FloatViewText, "Hex" 4 upper-case digits, "Binary" 16 digits; "" for "Info".
std::string RegisterViewText(TRegisterColumn Col, uint32_t Source);

/// The Source whose RegisterViewText in Col is exactly Text; none for any other text
/// ("070" or "70000" as a "Value", "00ff" as a "Hex", every "Info").
std::optional<uint32_t> RegisterViewSource(TRegisterColumn Col, std::string_view Text);

/// The text of bit column Col for Source: "No" its decimal, "Binary" "0" or "1"; "" for "Info".
std::string BitViewText(TBitColumn Col, uint32_t Source);

/// The Source whose BitViewText in Col is exactly Text; none for any other text.
std::optional<uint32_t> BitViewSource(TBitColumn Col, std::string_view Text);

/// The "Float" view of 32 bits: 8 significant digits, general format, "." always,
/// upper-case E with a sign and at least 2 exponent digits; "NAN", "INF", "-INF".
std::string FloatViewText(uint32_t Bits);
