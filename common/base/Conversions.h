#pragma once
// Text conversions used by the memory tables, the editors and the INI files.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// Binary digits of Value, most significant first, left-padded with "0" to Digits;
/// a value of 0 or below gives no digits of its own. Never cut.
std::string IntToBinStr(int Digits, int64_t Value);

/// Sum of 2^k for every "1" at position k from the right, modulo 2^64; other characters add nothing.
int64_t BinStrToInt(std::string_view S);

/// Integer syntax of the project files and the command line: optional sign, decimal,
/// or hexadecimal after "$" or "0x"; the value must fit a signed 32-bit integer.
std::optional<int32_t> TryStrToInt(std::string_view S);

/// Plain decimal digits (no sign, no hexadecimal) naming a number from 0 to Max: the
/// strict syntax of unit and port arguments, where a typo must not name another one.
std::optional<int32_t> TryDecimal(std::string_view S, int32_t Max);

/// TryStrToInt that throws EConvertError naming the text.
int32_t StrToInt(std::string_view S);

/// Boolean rule of the INI files: TRUE/YES/Y, FALSE/NO/N (any case), otherwise an
/// integer where non-zero is true. Throws EConvertError for anything else.
bool StrToBoolIni(std::string_view S);

/// Boolean rule of the bit table: a number is true when not zero, otherwise the words
/// true and false in any case. Throws EConvertError for anything else, "" included.
bool StrToBoolBit(std::string_view S);

/// "TRUE" or "FALSE", as the INI files write booleans.
const char* BoolToIniStr(bool Value);

/// Case-insensitive ASCII comparison.
bool SameText(std::string_view A, std::string_view B);

/// Text with its control characters written as escapes ("\0", "\t", "\r", "\n", else
/// "\xHH"), so that a message quotes a value whole and visibly; other text unchanged.
std::string VisibleText(std::string_view S);
