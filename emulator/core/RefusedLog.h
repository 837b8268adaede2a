#pragma once
// The log line of a request the server refused with an exception of its own, written
// while "View request" is on so that a master's wrong unit or address is seen at once.
#include "common/runtime/LogEntry.h"
#include "modbus/server/ModBusServer.h"

#include <string>

/// "Refused: exception %d to %s / Function %d: %s" with the reason, translated, and the
/// master, function and exception for machine readers. An exception 2 that Access explains
/// names the gap or the read-only range as its reason.
TLogEntry RefusedEntry(uint8_t ExceptionCode, const std::string& PeerIP, const TModBusRequestBuffer& Request,
    const TModBusAccessMap& Access = {});

/// "Refused: exception 1 to %s / Function %d: not allowed for role \"%s\"", logged whether
/// or not "View request" is on: a secured master's refused request is a security event.
TLogEntry ForbiddenEntry(const std::string& PeerIP, const std::string& Role, const TModBusRequestBuffer& Request);
