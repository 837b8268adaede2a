#pragma once
// How the emulated slave misbehaves on purpose, for testing a master against a device
// that answers late, not at all, with an exception or by hanging up. Everything is off
// by default, and then the server answers as a healthy device does.
//
// Each connection draws its random numbers from a generator of its own, seeded once, so
// serving a request takes no lock that connections share.
#include "modbus/wire/ModbusTypes.h"

#include <chrono>
#include <cstdint>
#include <random>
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

/// What the faults make of one request.
struct TFaultPlan {
    bool NoAnswer = false; ///< drop it: no event, no answer
    uint8_t ExceptionCode = 0; ///< answer it with this exception, no event
    bool Close = false; ///< close the connection after it
    std::chrono::milliseconds Delay { 0 }; ///< hold its answer back so long
};

/// Whether the exception fault covers Request: a served function code of the list (any
/// when the list is empty) whose addressed items meet the address range.
bool ExceptionApplies(const TResponseFaults& Faults, const TModBusRequestBuffer& Request);

/// The faults of one connection: its random generator and its request count.
class TConnectionFaults {
public:
    /// Seeded from the system's random source when the first random number is drawn, so that a
    /// connection without random faults costs nothing.
    TConnectionFaults() = default;
    /// Seeded with Seed, for a repeatable run.
    explicit TConnectionFaults(uint32_t Seed);

    /// Draws the faults of the next request of the connection.
    TFaultPlan Plan(const TResponseFaults& Faults, const TModBusRequestBuffer& Request);

private:
    std::minstd_rand& Generator();

    std::minstd_rand Engine;
    bool Seeded = false;
    uint64_t Requests = 0;
};
