#pragma once
// Reading one answer off a blocking byte source, framed by its length field: the bytes up
// to the length field, then as many as it counts, and not a byte more, so the next answer
// on the same connection starts where this one ends.
#include "modbus/wire/ModbusTypes.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>

/// Reads one frame into Frame (room for LengthFieldEnd + Limits.MaxLength bytes) through
/// ReadExact, which fills the span it is given or throws. Returns the frame's size, or 0
/// when its length field lies outside Limits: the stream is then broken, and nothing past
/// the length field has been read.
template <class TReadExact>
size_t ReadModbusAnswer(TReadExact&& ReadExact, std::span<uint8_t> Frame, TFrameLimits Limits)
{
    assert(Frame.size() >= LengthFieldEnd + Limits.MaxLength);
    ReadExact(Frame.first(LengthFieldEnd));
    const uint16_t length = GetWord(Frame, RecLengthOffset);
    if (!Limits.Admits(length))
        return 0;
    ReadExact(Frame.subspan(LengthFieldEnd, length));
    return LengthFieldEnd + length;
}
