#pragma once
// How far one relayed request got with its emulator.
#include <cstddef>

/// How far an exchange got; each stage includes the ones before it.
enum class TExchangeStage {
    Dropped, ///< the client was aborted: nothing was tried
    NotConnected, ///< the emulator could not be reached, or has too many requests under way
    Connected, ///< connected, but the request could not be sent
    Sent, ///< sent, but no usable answer came in time
    Answered, ///< the answer is in the answer buffer
};

/// What an exchange achieved.
struct TExchangeResult {
    TExchangeStage Stage = TExchangeStage::Dropped;
    size_t AnswerSize = 0; ///< bytes of the answer, header included, when Answered
};
