#pragma once
// The log lines of the response faults: one per fault while "View request" is on, and
// the counts when the emulator stops.
#include "common/runtime/LogEntry.h"
#include "modbus/server/ModBusServer.h"

#include <cstdint>
#include <string>

/// "Fault: no answer to %s / Function %d" and its kin, translated and filled in, as a
/// warning naming the master and the function (and the exception sent).
TLogEntry FaultEntry(
    TModBusFault Fault, const std::string& PeerIP, const TModBusRequestBuffer& Request, const TResponseFaults& Faults);

/// "Faults: %llu not answered, %llu exceptions, %llu connections closed", translated.
std::string FaultCountsLine(const TModBusFaultCounts& Counts);

/// "Fault: answer to %s / Function %d with a bad CRC", translated, as a warning naming the
/// master (a serial port or an RTU-over-TCP master's address) and the function.
TLogEntry BadCheckEntry(const std::string& Master, int FunctionCode);

/// "Wire faults: %llu wrong transaction ids, ..." with the server's counts and the
/// gateways' BadChecks, translated.
std::string WireFaultCountsLine(const TModBusFaultCounts& Counts, uint64_t BadChecks);
