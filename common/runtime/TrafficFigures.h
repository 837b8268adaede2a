#pragma once
// What a server's status line shows of its traffic, read from counters the serving
// threads keep anyway, and the request rate made of successive readings.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

/// A server's traffic as it stands; all zero and empty while it does not run.
struct TTrafficFigures {
    size_t Masters = 0; ///< connections open now
    uint64_t Requests = 0; ///< requests taken since the server started
    std::string LastMaster; ///< the address of the master of the latest request
};

/// Requests per second over about the last second, from readings of a running total.
class TRequestRate {
public:
    using TClock = std::chrono::steady_clock;
    /// How far back the rate looks.
    static constexpr std::chrono::milliseconds Span { 1000 };

    /// Takes the total as read At; a total smaller than the last one (a new run) starts over.
    void Add(TClock::time_point At, uint64_t Total);
    /// The rate over the readings kept; 0 until two readings lie apart.
    double PerSecond() const;

private:
    struct TReading {
        TClock::time_point At;
        uint64_t Total;
    };
    std::deque<TReading> Readings;
};
