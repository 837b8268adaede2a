#include "modbus/gateway/RtuFramer.h"

#include "common/serial/SerialPort.h"

#include <array>

namespace {

// Above 19200 baud the silence is fixed, so fast lines are not held to sub-100 µs gaps
// that a busy system cannot keep.
constexpr int32_t FixedSilenceAbove = 19200;
constexpr std::chrono::microseconds FixedSilence(1750);

} // namespace

int CharacterBits(const TComSettings& Settings)
{
    const int dataBits = 5 + static_cast<int>(Settings.DataBits);
    const int parityBits = Settings.Parity == TParity::None ? 0 : 1;
    const int stopBits = Settings.StopBits == TStopBits::Sb1 ? 1 : 2;
    return 1 + dataBits + parityBits + stopBits;
}

std::chrono::microseconds FrameSilence(const TComSettings& Settings)
{
    const int64_t rate = Settings.BaudValue();
    if (rate > FixedSilenceAbove || rate <= 0)
        return FixedSilence;
    // 3.5 characters, rounded up to the next microsecond.
    const int64_t halfCharacters = 7 * int64_t { CharacterBits(Settings) } * 1'000'000;
    return std::chrono::microseconds((halfCharacters + 2 * rate - 1) / (2 * rate));
}

size_t ReadRtuFrame(TSerialPort& Port, std::span<uint8_t> Buffer, std::chrono::microseconds FirstByteWait)
{
    size_t length = Port.Read(Buffer, FirstByteWait);
    if (length == 0)
        return 0;
    const std::chrono::microseconds silence = FrameSilence(Port.Settings());
    while (length < Buffer.size()) {
        const size_t more = Port.Read(Buffer.subspan(length), silence);
        if (more == 0)
            return length;
        length += more;
    }
    // Full: a frame that goes on past the buffer is no frame of ours; let it pass.
    std::array<uint8_t, 64> rest;
    bool overflow = false;
    while (Port.Read(rest, silence) > 0)
        overflow = true;
    return overflow ? 0 : length;
}
