/*
 * Turns text into numbers and booleans, and values back into text. The Try functions report bad
 * text as an empty optional; StrToInt and both boolean readers build on TryStrToInt and throw
 * EConvertError instead, quoting the text through VisibleText so that stray control characters
 * show in the message.
 */
#include "common/base/Conversions.h"

#include "common/base/Errors.h"

#include <cctype>
#include <limits>

std::string IntToBinStr(int Digits, int64_t Value)
{
    std::string digits;
    // Shifting an unsigned copy ends at 0. A value of 5 gives "101", which Digits = 8 pads to
    // "00000101" and Digits = 2 leaves whole.
    for (uint64_t v = Value > 0 ? static_cast<uint64_t>(Value) : 0; v != 0; v >>= 1)
        digits.insert(digits.begin(), (v & 1) ? '1' : '0');
    if (Digits > 0 && digits.size() < static_cast<size_t>(Digits))
        digits.insert(0, static_cast<size_t>(Digits) - digits.size(), '0');
    return digits;
}

int64_t BinStrToInt(std::string_view S)
{
    uint64_t sum = 0;
    // Stops after 64 characters, since shifting a 64-bit value by 64 or more is undefined. "101"
    // sets bits 0 and 2, giving 5.
    for (size_t k = 0; k < S.size() && k < 64; ++k)
        if (S[S.size() - 1 - k] == '1')
            sum |= uint64_t { 1 } << k;
    return static_cast<int64_t>(sum);
}

bool SameText(std::string_view A, std::string_view B)
{
    if (A.size() != B.size())
        return false;
    // The casts are needed because std::tolower is undefined for negative values other than EOF.
    for (size_t i = 0; i < A.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(A[i])) != std::tolower(static_cast<unsigned char>(B[i])))
            return false;
    return true;
}

std::optional<int32_t> TryDecimal(std::string_view S, int32_t Max)
{
    // Ten digits are enough for any int32_t, and even 9999999999 fits int64_t, so the loop cannot
    // overflow and Max is checked once at the end. Leading zeros count towards the ten.
    if (S.empty() || S.size() > 10)
        return std::nullopt;
    int64_t value = 0;
    for (const char c : S) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > Max)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

std::optional<int32_t> TryStrToInt(std::string_view S)
{
    size_t i = 0;
    bool negative = false;
    if (i < S.size() && (S[i] == '+' || S[i] == '-'))
        negative = S[i++] == '-';
    unsigned base = 10;
    if (i < S.size() && S[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < S.size() && S[i] == '0' && (S[i + 1] == 'x' || S[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A lone sign, "$" or "0x" has no digits and is refused, as is empty text.
    if (i >= S.size())
        return std::nullopt;
    // Hexadecimal texts may name the 32 bits directly ($FFFFFFFF is -1).
    const uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    uint64_t value = 0;
    for (; i < S.size(); ++i) {
        const int c = std::tolower(static_cast<unsigned char>(S[i]));
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else
            return std::nullopt;
        value = value * base + digit;
        // Checked after each digit: value is at most 0xFFFFFFFF before the next step, so
        // multiplying by 16 cannot overflow 64 bits.
        if (value > limit)
            return std::nullopt;
    }
    const auto bits = static_cast<uint32_t>(value);
    // Negating as unsigned avoids signed overflow: "-2147483648" arrives as 0x80000000, whose
    // negation is itself and converts to the smallest int32_t.
    const auto result = static_cast<int32_t>(negative ? 0u - bits : bits);
    return result;
}

int32_t StrToInt(std::string_view S)
{
    if (auto value = TryStrToInt(S))
        return *value;
    throw EConvertError("'" + VisibleText(S) + "' is not a valid integer value");
}

bool StrToBoolIni(std::string_view S)
{
    for (const char* word : { "TRUE", "YES", "Y" })
        if (SameText(S, word))
            return true;
    for (const char* word : { "FALSE", "NO", "N" })
        if (SameText(S, word))
            return false;
    // Any syntax of TryStrToInt counts, so "-1" and "$10" are true and "0x0" is false.
    if (auto value = TryStrToInt(S))
        return *value != 0;
    throw EConvertError("'" + VisibleText(S) + "' is not a valid boolean value");
}

bool StrToBoolBit(std::string_view S)
{
    if (auto value = TryStrToInt(S))
        return *value != 0;
    if (SameText(S, "true"))
        return true;
    if (SameText(S, "false"))
        return false;
    throw EConvertError("'" + VisibleText(S) + "' is not a valid boolean value");
}

const char* BoolToIniStr(bool Value)
{
    return Value ? "TRUE" : "FALSE";
}

std::string VisibleText(std::string_view S)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(S.size());
    for (const char c : S) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchanged, which keeps UTF-8 text readable.
        if (byte >= 0x20 && byte != 0x7F) {
            text += c;
            continue;
        }
        switch (c) {
        case '\0':
            text += "\\0";
            break;
        case '\t':
            text += "\\t";
            break;
        case '\r':
            text += "\\r";
            break;
        case '\n':
            text += "\\n";
            break;
        default:
            text += "\\x";
            // High half first, then the low one: byte 0x1B becomes "\x1B".
            text += Hex[byte >> 4];
            text += Hex[byte & 0x0F];
        }
    }
    return text;
}
