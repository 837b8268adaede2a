#include "modbus/wire/ModbusFramer.h"

TModBusFramer::TModBusFramer(size_t LargestFeed, TFrameLimits Limits)
    : Limits(Limits)
{
    // Room for a full feed plus the start of a frame left over from the one before, so a
    // connection's steady state never allocates.
    Pending.reserve(LargestFeed + LengthFieldEnd + Limits.MaxLength);
}

void TModBusFramer::Feed(std::span<const uint8_t> Bytes)
{
    if (Start > 0) {
        Pending.erase(Pending.begin(), Pending.begin() + static_cast<ptrdiff_t>(Start));
        Start = 0;
    }
    Pending.insert(Pending.end(), Bytes.begin(), Bytes.end());
}

TFrameStatus TModBusFramer::Next(std::span<const uint8_t>& Frame)
{
    if (Broken)
        return TFrameStatus::Broken;
    const std::span<const uint8_t> rest = std::span(Pending).subspan(Start);
    if (rest.size() < LengthFieldEnd)
        return TFrameStatus::NeedMore;
    const uint16_t length = GetWord(rest, RecLengthOffset);
    if (!Limits.Admits(length)) {
        Broken = true;
        return TFrameStatus::Broken;
    }
    const size_t size = LengthFieldEnd + length;
    if (rest.size() < size)
        return TFrameStatus::NeedMore;
    Frame = rest.first(size);
    Start += size;
    return TFrameStatus::Complete;
}
