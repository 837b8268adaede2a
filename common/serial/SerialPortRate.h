#pragma once
// The line speed of an open terminal through the kernel's arbitrary-rate interface, so
// rates without a classic B-constant (14400, 56000, 128000, 256000, custom ones) work.
// Kept apart from SerialPort.cpp: the kernel's termios header clashes with the C library's.
#include <cstdint>
#include <optional>

/// Sets input and output speed of the terminal Fd to Rate baud and returns the rate the
/// driver reports back (it may round or clamp); nullopt when the driver refuses.
std::optional<int32_t> SetLineRate(int Fd, int32_t Rate);

/// The output speed of the terminal Fd in baud; nullopt when it cannot be read.
std::optional<int32_t> LineRate(int Fd);
