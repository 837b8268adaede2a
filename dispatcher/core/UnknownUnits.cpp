/*
 * Translates the answer for an unserved unit between its enum value, its spellings and its
 * exception code. One table feeds both text directions, so a stored word parses back to the value
 * it came from, while the exception codes come from a separate switch.
 */
#include "dispatcher/core/UnknownUnits.h"

#include "common/base/Conversions.h"

#include <array>
#include <utility>

namespace {

struct TAnswerName {
    TUnknownUnitAnswer Answer;
    const char* Stored;
    const char* Option;
    const char* Code;
};

// None stays first, since UnknownUnitAnswerText falls back to entry 0 for a value not listed.
constexpr std::array<TAnswerName, 3> Names { {
    { TUnknownUnitAnswer::None, "None", "none", "" },
    { TUnknownUnitAnswer::PathUnavailable, "PathUnavailable", "path-unavailable", "0a" },
    { TUnknownUnitAnswer::TargetFailed, "TargetFailed", "target-failed", "0b" },
} };

} // namespace

uint8_t UnknownUnitException(TUnknownUnitAnswer Answer)
{
    switch (Answer) {
    case TUnknownUnitAnswer::PathUnavailable:
        return ExceptionPathUnavailable;
    case TUnknownUnitAnswer::TargetFailed:
        return ExceptionTargetFailed;
    default:
        return 0;
    }
}

std::string UnknownUnitAnswerText(TUnknownUnitAnswer Answer)
{
    for (const auto& name : Names)
        if (name.Answer == Answer)
            return name.Stored;
    return Names[0].Stored;
}

std::optional<TUnknownUnitAnswer> ParseUnknownUnitAnswer(std::string_view Text)
{
    // The check on the code's first character keeps empty input from matching through an entry
    // without a code.
    for (const auto& name : Names)
        if (SameText(Text, name.Stored) || SameText(Text, name.Option)
            || (*name.Code != 0 && SameText(Text, name.Code)))
            return name.Answer;
    return std::nullopt;
}
