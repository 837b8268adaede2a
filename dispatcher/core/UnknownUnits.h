#pragma once
// What the dispatcher answers a request for a unit that no table row serves: nothing, as
// an absent slave stays silent (the default), or the exception a gateway gives, so that
// a master tells a wrong unit from a slow one at once.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class TUnknownUnitAnswer {
    None, ///< no answer; the master's own time limit applies
    PathUnavailable, ///< exception 0x0A, gateway path unavailable
    TargetFailed, ///< exception 0x0B, gateway target device failed to respond
};

constexpr uint8_t ExceptionPathUnavailable = 0x0A;
constexpr uint8_t ExceptionTargetFailed = 0x0B;

/// The exception code of Answer; 0 for None.
uint8_t UnknownUnitException(TUnknownUnitAnswer Answer);
/// "None", "PathUnavailable" or "TargetFailed", as the project stores it.
std::string UnknownUnitAnswerText(TUnknownUnitAnswer Answer);
/// Those words, or "none", "path-unavailable", "target-failed", "0a", "0b" in any case; none
/// for anything else.
std::optional<TUnknownUnitAnswer> ParseUnknownUnitAnswer(std::string_view Text);
