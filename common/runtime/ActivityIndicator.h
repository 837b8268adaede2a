#pragma once
// The Rx and Tx indicators: a trigger lights the indicator for 800 ms and leaves it dark
// for 800 ms more; triggers during those 1.6 s are ignored, so it flashes at most once
// every 1.6 s. Triggers come from connection threads and never wait: the state is one
// atomic time stamp, and the main thread reads the lit state when it draws.
#include <atomic>
#include <chrono>
#include <functional>
#include <limits>

class TActivityIndicator {
public:
    using TClock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds TimerInterval { 800 };

    /// Now is the clock the indicator reads; tests pass a controllable one.
    explicit TActivityIndicator(std::function<TClock::time_point()> Now = TClock::now);

    /// Lights the indicator unless its timer runs; callable from any thread, never waits.
    /// Returns whether this trigger lit it (the front end may then schedule a redraw).
    bool Trigger();

    /// Whether the lit image is shown now.
    bool IsLit() const;

    /// Whether the timer still runs (lit or in its dark phase).
    bool TimerRunning() const;

private:
    std::function<TClock::time_point()> Now;
    static constexpr TClock::rep Never = std::numeric_limits<TClock::rep>::min();
    /// Ticks since the current flash started, or Never.
    TClock::rep Elapsed() const;
    // Start of the current flash in clock ticks.
    std::atomic<TClock::rep> LitSince { Never };
};
