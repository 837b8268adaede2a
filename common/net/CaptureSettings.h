#pragma once
// Where a program records its Modbus TCP traffic as a pcap file. A file that reaches
// FileLimitMiB is renamed to FILE.1 (replacing the one before), and a new FILE is begun, so
// a long run keeps at most twice the limit on the disk.
#include <cstdint>
#include <string>

struct TCaptureSettings {
    bool Enabled = false; ///< record while the program serves
    std::string File; ///< the pcap file; nothing is recorded while it is empty
    uint32_t FileLimitMiB = 64; ///< size at which the file is renamed and a new one begun

    bool operator==(const TCaptureSettings&) const = default;
};

/// The smallest and largest file limits taken.
constexpr uint32_t MinCaptureLimitMiB = 1;
constexpr uint32_t MaxCaptureLimitMiB = 65536;
