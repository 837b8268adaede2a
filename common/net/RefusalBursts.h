#pragma once
// Refusals of connections beyond a server's cap come in bursts; each burst gets one log
// line, so a flood of masters cannot flood the log.
#include <chrono>
#include <optional>

class TRefusalBursts {
public:
    /// Refusals closer together than this make one burst.
    static constexpr std::chrono::seconds QuietTime { 10 };

    /// Counts a refusal now; true when it begins a burst. Not thread-safe: one acceptor calls it.
    bool Begins()
    {
        const auto now = std::chrono::steady_clock::now();
        const bool begins = !Last || now - *Last >= QuietTime;
        Last = now;
        return begins;
    }
    void Reset() { Last.reset(); }

private:
    std::optional<std::chrono::steady_clock::time_point> Last;
};
