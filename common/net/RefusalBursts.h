#pragma once
// Refusals of connections beyond a server's cap, and closings of idle ones for new ones,
// come in bursts; each burst of either gets one log line, so a flood of masters cannot
// flood the log.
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
    /// Counts the closing of an idle connection for a new one, by the same rule.
    std::optional<std::string> Evicted(size_t MaxConnections);
    void Reset()
    {
        LastRefusal.reset();
        LastEviction.reset();
    }

private:
    using TTime = std::optional<std::chrono::steady_clock::time_point>;
    /// Whether an event now begins a burst after the one at Last; Last becomes now.
    static bool Begins(TTime& Last);

    TTime LastRefusal;
    TTime LastEviction;
};
