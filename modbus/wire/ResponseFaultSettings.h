#pragma once
// How the emulated slave misbehaves on purpose, for testing a master against a device
// that answers late, not at all, with an exception or by hanging up. Everything is off
// by default, and then the server answers as a healthy device does. Settings alone: the
// project reads and writes them without linking the server that plays them.
#include <cstdint>
#include <vector>

/// Exception code 6, "server device busy", one that a faulty device may answer.
constexpr uint8_t ExceptionServerBusy = 6;

struct TResponseFaults {
    uint32_t DelayMs = 0; ///< fixed wait before each answer
    uint32_t JitterMs = 0; ///< plus a uniformly random 0 .. JitterMs
    double NoAnswerPercent = 0; ///< chance (0 .. 100) that a request is dropped unanswered
    uint8_t ExceptionCode = 0; ///< 0 off; 1 .. 4 or 6 answered instead of serving the request
    std::vector<uint8_t> ExceptionFunctions {}; ///< function codes given the exception; empty: every served one
    uint16_t ExceptionFirstAddress = 0; ///< a request must address an item of this range
    uint16_t ExceptionLastAddress = 65535; ///< to be given the exception
    uint32_t CloseEveryNth = 0; ///< 0 off; else the connection is closed after its n-th request

    bool operator==(const TResponseFaults&) const = default;
};

/// Whether Code may be answered as a fault: 0 (none), 1 to 4 or 6.
bool IsFaultExceptionCode(int Code);

/// Whether any fault (not counting the delay) is set.
bool AnyFault(const TResponseFaults& Faults);
