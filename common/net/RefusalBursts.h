#pragma once
// Refusals of connections beyond a server's cap come in bursts; each burst gets one log
// line, so a flood of masters cannot flood the log.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

class TRefusalBursts {
public:
    /// Refusals closer together than this make one burst.
    static constexpr std::chrono::seconds QuietTime { 10 };

    /// Counts a refusal now, by a server that holds MaxConnections: the translated line to
    /// log when it begins a burst. Not thread-safe: one acceptor calls it.
    std::optional<std::string> Refused(size_t MaxConnections);
    void Reset() { Last.reset(); }

private:
    std::optional<std::chrono::steady_clock::time_point> Last;
};
