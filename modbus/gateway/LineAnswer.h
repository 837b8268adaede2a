#pragma once
// An answer as the gateway's line carries it, in RTU or in ASCII, with the bad check
// that the wire faults ask for.
#include "common/serial/ComSettings.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <span>
#include <string>

/// An answer sent with a bad check on purpose: the master (the serial port's name, or the
/// address of an RTU-over-TCP master) and the answer's function code. Called on the
/// relaying thread.
using TBadCheckEvent = std::function<void(const std::string& Master, uint8_t FunctionCode)>;

/// RtuAnswer (an RTU frame, CRC included) as the line in Mode carries it: itself, or its
/// ASCII text written to Text (room for MaxAsciiFrameLength). With BadCheck its CRC or
/// its LRC is wrong on purpose.
std::span<const uint8_t> LineAnswer(
    std::span<uint8_t> RtuAnswer, TLineMode Mode, bool BadCheck, std::span<uint8_t> Text);

/// Draws whether an answer gets a bad check, at a percentage; seeded on its first draw.
class TBadCheckDraw {
public:
    bool Draw(double Percent);

private:
    std::minstd_rand Engine;
    bool Seeded = false;
};
