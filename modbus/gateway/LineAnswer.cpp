#include "modbus/gateway/LineAnswer.h"

#include "modbus/gateway/AsciiFrame.h"
#include "modbus/gateway/RtuRelay.h"

std::span<const uint8_t> LineAnswer(
    std::span<uint8_t> RtuAnswer, TLineMode Mode, bool BadCheck, std::span<uint8_t> Text)
{
    if (Mode == TLineMode::Ascii)
        return Text.first(EncodeAscii(RtuAnswer.first(RtuAnswer.size() - RtuCrcSize), Text, BadCheck));
    if (BadCheck)
        RtuAnswer.back() ^= 0xFF;
    return RtuAnswer;
}

bool TBadCheckDraw::Draw(double Percent)
{
    if (Percent <= 0)
        return false;
    if (!Seeded) {
        Engine.seed(std::random_device {}());
        Seeded = true;
    }
    return std::uniform_real_distribution<double>(0, 100)(Engine) < Percent;
}
