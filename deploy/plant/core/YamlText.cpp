/*
 * Turns strings into YAML scalars and bytes into base64. YamlScalar leaves a string bare when its
 * first character, the rest of its characters and the word as a whole all allow it, and otherwise
 * quotes and escapes it. Base64 stands alone and works on groups of three bytes.
 */
#include "deploy/plant/core/YamlText.h"

#include "common/base/Conversions.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

namespace {

bool Letter(char C)
{
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z');
}

bool PlainChar(char C)
{
    return Letter(C) || (C >= '0' && C <= '9') || C == '-' || C == '_' || C == '.' || C == '/';
}

// Words that YAML 1.1 readers take for booleans or null.
bool SpecialWord(std::string_view Text)
{
    static constexpr std::array<std::string_view, 9> words { "y", "n", "yes", "no", "on", "off", "true", "false",
        "null" };
    return std::ranges::any_of(words, [&](std::string_view Word) { return SameText(Text, Word); });
}

} // namespace

// So `plant-1` and `/data` stay bare, while `502`, `no` and an empty string are quoted.
std::string YamlScalar(std::string_view Text)
{
    // A plain scalar starting with a digit, a sign or a dot may read as a number.
    bool plain = !Text.empty() && (Letter(Text[0]) || Text[0] == '/') && !SpecialWord(Text);
    for (char c : Text)
        plain = plain && PlainChar(c);
    if (plain)
        return std::string(Text);
    std::string quoted = "\"";
    for (char c : Text) {
        // Unsigned, because a byte from 0x80 up can be negative as a char and would then pass for
        // a control character; as it is, UTF-8 bytes are copied unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", unsigned { byte });
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + '"';
}

std::string Base64(std::string_view Bytes)
{
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((Bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < Bytes.size(); i += 3) {
        const size_t count = std::min<size_t>(3, Bytes.size() - i);
        uint32_t group = 0;
        for (size_t k = 0; k < 3; ++k)
            group = group << 8 | (k < count ? static_cast<unsigned char>(Bytes[i + k]) : 0u);
        // For the two bytes "Ma", count is 2 and group 0x4D6100: digits 19, 22 and 4, then one
        // '=', which gives "TWE=".
        for (size_t k = 0; k < 4; ++k)
            text += k <= count ? digits[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return text;
}
