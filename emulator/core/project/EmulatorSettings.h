#pragma once
// The emulator's process-wide settings, one per key of the project file. The table
// sizes (NumRegisters, NumBits) are held by the slave memory, which they bound.
#include "common/net/CaptureSettings.h"
#include "modbus/server/ResponseFaults.h"

#include <cstdint>

/// How the "DWord" and "Float" views combine a register pair.
enum class TWordOrder { LowWordFirst, HighWordFirst };

/// The test settings: all off by default, and then the emulator behaves as a healthy slave.
struct TSimulationSettings {
    TResponseFaults Faults;
    TCaptureSettings Capture;
    TWordOrder WordOrder = TWordOrder::LowWordFirst;
    int32_t RtuOverTcpPort = 0; ///< 0 off; else the gateway also takes RTU frames on this TCP port

    bool operator==(const TSimulationSettings&) const = default;
};

struct TEmulatorSettings {
    int32_t TcpIpPort = 502;
    int32_t ModbusSlave = 1; ///< 255 serves every unit id
    bool ScriptEnabled = false;
    bool GatewayEnabled = false;
    TSimulationSettings Simulation;
};
