#pragma once
// How far one relayed request got with its emulator.

/// How far an exchange got; each stage includes the ones before it.
enum class TExchangeStage {
    NotConnected, ///< the emulator could not be reached, or has too many requests under way
    Connected, ///< connected, but the request could not be sent
    Sent, ///< sent, but no usable answer came in time
    Answered, ///< the answer is in
};
