#pragma once
// Frames of the Modbus RTU serial line, delimited by silence: a frame ends when the line
// stays quiet for 3.5 character times (1.75 ms at rates above 19200 baud).
#include "common/serial/ComSettings.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

class TSerialPort;

/// Bits on the line per character: start, data, parity and stop bits (two for 1.5 and 2,
/// the longer of what a device sends, so a frame is never cut early).
int CharacterBits(const TComSettings& Settings);

/// The quiet time that ends a frame at the given settings.
std::chrono::microseconds FrameSilence(const TComSettings& Settings);

/// Waits up to FirstByteWait for a frame to begin, then reads it into Buffer until the line
/// has been silent for FrameSilence. Returns its length; 0 when nothing came, or when the
/// frame overflowed Buffer (its bytes are read and dropped up to the silence). Throws
/// ESerialError as TSerialPort::Read.
size_t ReadRtuFrame(TSerialPort& Port, std::span<uint8_t> Buffer, std::chrono::microseconds FirstByteWait);
