#pragma once
// The "View request" entry of a memory handler: the translated line and the request's
// master, function, start and count.
#include "common/net/TcpConnection.h"
#include "common/runtime/LogEntry.h"
#include "modbus/server/ModBusServer.h"

/// FormatText ("Read registers from %s / Start %d Count %d", untranslated) filled with the
/// master's address, RegNr - 1 and Count; Event names it for machine readers.
TLogEntry RequestEntry(const TConnection& Sender, const char* FormatText, const char* Event, int32_t RegNr,
    int32_t Count, const TModBusRequestBuffer& Request);
