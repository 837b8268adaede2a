#pragma once
// The Modbus server's frame log: one text line per frame received or sent, appended to a
// file. The file is opened and closed for every line under one lock, so lines from several
// connections never mix and the file can be moved away while the server runs.
#include "modbus/wire/ModbusConsts.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

class TFrameLog {
public:
    /// Lines are written only while enabled and while FileName is not empty.
    bool Enabled() const { return IsEnabled.load(std::memory_order_relaxed); }
    void SetEnabled(bool Value) { IsEnabled.store(Value, std::memory_order_relaxed); }
    void SetFileName(std::string Value);

    /// Appends "time; Kind; Peer; Size; hex dump of Bytes" and CR LF; throws EFileError
    /// when the file cannot be opened or written.
    void Write(std::string_view Kind, const std::string& Peer, size_t Size, std::span<const uint8_t> Bytes);

private:
    mutable std::mutex Lock;
    std::atomic<bool> IsEnabled { false };
    std::string File;
};

/// Time in local time by Format: yyyy, yy, mm, m, dd, d, hh, h, nn, n, ss, s, zzz, z (year,
/// month, day, hour 0-23, minutes, seconds, milliseconds; doubled letters zero-padded);
/// every other character stands for itself.
std::string FormatLogTime(std::string_view Format, std::chrono::system_clock::time_point Time);
