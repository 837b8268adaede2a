#pragma once
// The emulator's process-wide settings, one per key of the project file. The table
// sizes (NumRegisters, NumBits) are held by the slave memory, which they bound.
#include <cstdint>

struct TEmulatorSettings {
    int32_t TcpIpPort = 502;
    int32_t ModbusSlave = 1; ///< 255 serves every unit id
    bool ScriptEnabled = false;
    bool GatewayEnabled = false;
};
