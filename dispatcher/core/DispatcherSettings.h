#pragma once
// The dispatcher's settings and the rule that gives each unit table row its
// emulator port.
//
// Row i (from 0) gets RedirectIPPort + i. A port outside 1 to 65535 does not exist, and a
// port equal to TcpIpPort would route the dispatcher's requests back to itself for ever:
// such rows get no emulator and no emulator client.
#include "common/net/CaptureSettings.h"
#include "common/net/ConnectionCap.h"
#include "common/net/TlsSettings.h"
#include "dispatcher/core/UnknownUnits.h"

#include <cstddef>
#include <cstdint>

/// One set per process, kept across projects; only Open and the configuration dialog change it.
struct TDispatcherSettings {
    int32_t TcpIpPort = 502; ///< the front port the dispatch server listens on
    int32_t RedirectIPPort = 12345; ///< the emulator port of the first table row
    bool GatewayEnabled = false; ///< start the serial gateway with the emulators
    /// Requests under way to one emulator at most; more get no answer (0: no limit).
    int32_t MaxEmulatorRequests = 256;
    /// Start each emulator as soon as the one before listens, not a whole pause later.
    bool StartWhenListening = false;
    /// MaxConnections and WhenFull of the front port.
    TConnectionCap Connections {};
    /// The Modbus/TCP Security port beside the front port, with a role table of its own.
    TTlsSettings Security {};
    /// What a request for a unit that no row serves is answered.
    TUnknownUnitAnswer UnknownUnits = TUnknownUnitAnswer::None;
    /// The front port's traffic capture, from the command line; no project stores it.
    TCaptureSettings Capture {};
};

/// Whether a row's emulator port can be used.
enum class TRowPortCheck {
    Usable,
    OutOfRange, ///< below 1 or above 65535
    DispatcherPort, ///< the dispatcher's own front port
};

/// RedirectIPPort + Position, unchecked.
int64_t RowPort(const TDispatcherSettings& Settings, size_t Position);

/// Whether the port of the row at Position can carry an emulator.
TRowPortCheck CheckRowPort(const TDispatcherSettings& Settings, size_t Position);
