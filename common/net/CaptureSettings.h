#pragma once
// Where the TCP traffic is recorded as a pcap file. An empty File records nothing.
// A file that reaches FileLimitMiB is renamed to File.1 (the older one dropped), so a
// long run cannot fill the disk.
#include <cstdint>
#include <string>

struct TCaptureSettings {
    std::string File; ///< pcap file; empty: no capture
    uint32_t FileLimitMiB = 64; ///< size at which the file is rotated

    bool operator==(const TCaptureSettings&) const = default;
};
