#pragma once
// The emulator's process-wide settings, one per key of the project file. The table
// sizes (NumRegisters, NumBits) and the word order are held by the slave memory, which
// they shape; the input tables' modes by the tables (InputTables.h).
#include "common/net/CaptureSettings.h"
#include "common/net/ConnectionCap.h"
#include "common/net/TlsSettings.h"
#include "emulator/core/project/GeneratorDefinition.h"
#include "emulator/core/project/ReplaySeries.h"
#include "modbus/wire/AccessMap.h"
#include "modbus/wire/DeviceIdentity.h"
#include "modbus/wire/FunctionSet.h"
#include "modbus/wire/ResponseFaultSettings.h"

#include <cstdint>

/// The test settings of the "Simulation" section: all off by default, and then the
/// emulator behaves as a healthy slave.
struct TSimulationSettings {
    TResponseFaults Faults;
    TCaptureSettings Capture;
    int32_t RtuOverTcpPort = 0; ///< 0 off; else the gateway also takes RTU frames on this TCP port

    bool operator==(const TSimulationSettings&) const = default;
};

struct TEmulatorSettings {
    int32_t TcpIpPort = 502;
    int32_t ModbusSlave = 1; ///< 255 serves every unit id
    bool ScriptEnabled = false;
    bool GatewayEnabled = false;
    bool UdpEnabled = false; ///< Modbus over UDP as well, on the TCP port's number
    /// MaxConnections and WhenFull of the Modbus TCP server.
    TConnectionCap Connections {};
    TSimulationSettings Simulation;
    /// The Modbus/TCP Security port beside the plain one.
    TTlsSettings Security;
    /// Gaps and read-only ranges that masters meet, per table.
    TModBusAccessMap AccessMap;
    /// The function codes answered, and what the device tells of itself.
    TFunctionSet Functions = TFunctionSet::Classic();
    TDeviceIdentity Identity {};
    /// The section "Generators": values that move by themselves while running.
    TGeneratorSettings Generators;
    /// The ".RSIM-V" file: what replay generators play back.
    TReplaySeries Replay;

    bool operator==(const TEmulatorSettings&) const = default;
};
