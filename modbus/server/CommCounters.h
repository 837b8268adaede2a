#pragma once
// The counters and the event log a Modbus device keeps of its traffic, read by the
// diagnostics (function 8), the event counter (11) and the event log (12). One per server,
// shared by every connection: the counters are atomics and the log a ring of atomic bytes,
// so no request waits for another; a read racing a request may see it half counted. Every
// counter is 16 bits wide and wraps, as the answers carry it.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

class TCommCounters {
public:
    /// The counters of diagnostics sub-functions 11 to 18, in their order.
    enum TCounter {
        BusMessages, ///< every frame that reached the server, for any unit
        BusCommErrors, ///< frames with a bad CRC: they never reach this server, the gateway drops them
        BusExceptions, ///< exception answers sent
        ServerMessages, ///< frames for this server's unit
        ServerNoResponses, ///< frames for this server's unit that got no answer
        ServerNaks, ///< exception 7 answers sent
        ServerBusy, ///< exception 6 answers sent
        BusCharacterOverruns, ///< characters lost: none, a frame reaches the server whole
        CounterCount,
    };
    static constexpr size_t LogSize = 64; ///< events the log holds

    /// Whether traffic is counted: set before the server serves, on only where a function
    /// can read the counts, so that a server without them pays nothing per request.
    void SetCounting(bool Value) { Counting = Value; }

    // Each inline, so that a server that does not count pays a test per request.
    /// A frame reached the server.
    void FrameSeen()
    {
        if (Counting)
            Add(BusMessages);
    }
    /// A frame for this server's unit, before it is served; Broadcast for unit 0.
    void Received(bool Broadcast)
    {
        if (Counting)
            CountReceived(Broadcast);
    }
    /// A normal answer to FunctionCode went out.
    void Answered(uint8_t FunctionCode)
    {
        if (Counting)
            CountAnswered(FunctionCode);
    }
    /// An exception answer went out.
    void ExceptionSent(uint8_t ExceptionCode)
    {
        if (Counting)
            CountException(ExceptionCode);
    }
    /// A frame for this server's unit got no answer.
    void NotAnswered()
    {
        if (Counting)
            Add(ServerNoResponses);
    }

    uint16_t Count(TCounter Counter) const { return Counters[Counter].load(std::memory_order_relaxed); }
    /// Successful answers, those to the event counter's own requests left out.
    uint16_t EventCount() const { return Events.load(std::memory_order_relaxed); }
    /// The log's events, the newest first; returns how many of Out were filled.
    size_t ReadLog(std::span<uint8_t, LogSize> Out) const;

    /// Sub-function 10: every counter and the event count to 0; the log stays.
    void ClearCounters();
    /// Sub-function 1: leaves listen-only mode and clears the counters, and the log too
    /// when ClearLog; the restart is the log's newest event.
    void Restart(bool ClearLog);
    /// Sub-function 4: from now on only a restart is answered.
    void EnterListenOnly();
    bool ListenOnly() const { return Silent.load(std::memory_order_relaxed); }

private:
    void CountReceived(bool Broadcast);
    void CountAnswered(uint8_t FunctionCode);
    void CountException(uint8_t ExceptionCode);
    void Add(TCounter Counter) { Counters[Counter].fetch_add(1, std::memory_order_relaxed); }
    void Log(uint8_t Event);

    bool Counting = false; ///< as for the default options, which serve none of 8, 11 and 12
    std::array<std::atomic<uint16_t>, CounterCount> Counters {};
    std::atomic<uint16_t> Events { 0 };
    std::atomic<bool> Silent { false };
    std::array<std::atomic<uint8_t>, LogSize> Ring {};
    std::atomic<uint32_t> Logged { 0 }; ///< events logged since the log was cleared
};
