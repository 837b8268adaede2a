#pragma once
// The faults a server plays on each connection, as its TResponseFaults settings ask.
//
// Each connection draws its random numbers from a generator of its own, seeded once, so
// serving a request takes no lock that connections share.
#include "modbus/wire/ModbusTypes.h"
#include "modbus/wire/ResponseFaultSettings.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

/// What the faults make of one request.
struct TFaultPlan {
    bool NoAnswer = false; ///< drop it: no event, no answer
    uint8_t ExceptionCode = 0; ///< answer it with this exception, no event
    bool Close = false; ///< close the connection after it
    std::chrono::milliseconds Delay { 0 }; ///< hold its answer back so long
    std::optional<TWireFault> Wire; ///< how its answer goes wrong on the wire; never BadCheck
};

/// Whether the exception fault covers Request: a served function code of the list (any
/// when the list is empty) whose addressed items meet the address range.
bool ExceptionApplies(const TResponseFaults& Faults, const TModBusRequestBuffer& Request);

/// The server's wire fault that Draw (0 .. 100) falls on, the percentages laid end to end
/// in TWireFault order; none beyond their sum. BadCheck is the gateway's and never drawn here.
std::optional<TWireFault> WireFaultAt(const TResponseFaults& Faults, double Draw);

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
