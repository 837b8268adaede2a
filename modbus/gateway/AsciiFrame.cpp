/*
 * Converts between binary Modbus frames and their text on an ASCII serial line. Writing goes
 * through EncodeAscii in one pass; reading feeds characters to TAsciiFramer, which collects the
 * text after ':' and, once CR LF arrives, decodes and checks it in EndFrame and queues it for
 * Next. ReadAsciiFrame drives a framer of its own over a serial port until one frame is complete
 * or the read is given up.
 */
#include "modbus/gateway/AsciiFrame.h"

#include "common/serial/SerialPort.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>

namespace {

constexpr uint8_t StartCharacter = ':';
constexpr uint8_t Cr = '\r';
constexpr uint8_t Lf = '\n';
// Slave address, function code and LRC.
constexpr size_t MinAsciiBytes = 3;

std::optional<uint8_t> HexDigit(uint8_t Character)
{
    if (Character >= '0' && Character <= '9')
        return static_cast<uint8_t>(Character - '0');
    // Upper case on the wire; lower case from a lenient master is taken too.
    if (Character >= 'A' && Character <= 'F')
        return static_cast<uint8_t>(Character - 'A' + 10);
    if (Character >= 'a' && Character <= 'f')
        return static_cast<uint8_t>(Character - 'a' + 10);
    return std::nullopt;
}

} // namespace

// For bytes 01 and 03 the sum is 04 and the result FC; adding FC to the sum gives 0 modulo 256,
// which EndFrame relies on.
uint8_t ModbusLRC(std::span<const uint8_t> Bytes)
{
    const auto sum = std::accumulate(Bytes.begin(), Bytes.end(), uint8_t { 0 },
        [](uint8_t Sum, uint8_t Byte) { return static_cast<uint8_t>(Sum + Byte); });
    return static_cast<uint8_t>(-sum);
}

size_t EncodeAscii(std::span<const uint8_t> Frame, std::span<uint8_t> Text, bool BadCheck)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    size_t length = 0;
    const auto put = [&](uint8_t Byte) {
        Text[length++] = static_cast<uint8_t>(Digits[Byte >> 4]);
        Text[length++] = static_cast<uint8_t>(Digits[Byte & 15]);
    };
    Text[length++] = StartCharacter;
    for (const uint8_t byte : Frame)
        put(byte);
    // Flipping all bits can never yield the right check: FC becomes 03.
    put(static_cast<uint8_t>(ModbusLRC(Frame) ^ (BadCheck ? 0xFF : 0)));
    Text[length++] = Cr;
    Text[length++] = Lf;
    return length;
}

void TAsciiFramer::Feed(std::span<const uint8_t> Characters)
{
    for (const uint8_t character : Characters) {
        // Tested before the state, so a ':' restarts the frame even after a CR; the text dropped
        // this way is not counted as rejected.
        if (character == StartCharacter) {
            Text.clear();
            Receiving = true;
            SawCr = false;
        } else if (!Receiving) {
            // Noise between frames.
        } else if (SawCr) {
            if (character == Lf)
                EndFrame();
            else
                ++RejectedFrames;
            Receiving = false;
        } else if (character == Cr) {
            SawCr = true;
        } else if (Text.size() + 1 + 2 > MaxAsciiFrameLength) {
            // Keeps Text bounded when no CR comes; the rest of the overlong frame is then passed
            // over as noise up to the next ':'.
            ++RejectedFrames;
            Receiving = false;
        } else {
            Text.push_back(character);
        }
    }
}

void TAsciiFramer::EndFrame()
{
    std::vector<uint8_t> frame;
    // Three bytes need six digits; an odd count means one was lost or added.
    bool good = Text.size() % 2 == 0 && Text.size() / 2 >= MinAsciiBytes;
    for (size_t i = 0; good && i < Text.size(); i += 2) {
        const auto high = HexDigit(Text[i]);
        const auto low = HexDigit(Text[i + 1]);
        good = high && low;
        if (good)
            frame.push_back(static_cast<uint8_t>(*high << 4 | *low));
    }
    // The LRC of all bytes, its own included, is 0 when it is right.
    if (!good || ModbusLRC(frame) != 0) {
        ++RejectedFrames;
        return;
    }
    frame.pop_back();
    // Storage is reset only once every queued frame has been handed out, so the index stays valid
    // for those still waiting.
    if (NextFrame == Frames.size()) {
        Frames.clear();
        NextFrame = 0;
    }
    Frames.push_back(std::move(frame));
}

bool TAsciiFramer::Next(std::vector<uint8_t>& Frame)
{
    if (NextFrame == Frames.size())
        return false;
    Frame = std::move(Frames[NextFrame++]);
    return true;
}

// Frames already completed stay queued for Next.
void TAsciiFramer::DropBegun()
{
    Receiving = false;
    SawCr = false;
    Text.clear();
}

size_t ReadAsciiFrame(TSerialPort& Port, std::span<uint8_t> Frame, std::chrono::microseconds FirstByteWait)
{
    TAsciiFramer framer;
    std::array<uint8_t, 64> characters;
    std::chrono::microseconds wait = FirstByteWait;
    std::vector<uint8_t> frame;
    for (;;) {
        const size_t read = Port.Read(characters, wait);
        if (read == 0)
            return 0;
        framer.Feed(std::span(characters).first(read));
        if (framer.Next(frame)) {
            // A frame larger than the caller's buffer is given up whole rather than cut short.
            if (frame.size() > Frame.size())
                return 0;
            std::copy(frame.begin(), frame.end(), Frame.begin());
            return frame.size();
        }
        // Noise or a frame rejected ends this read; what follows starts the next one.
        if (!framer.InFrame())
            return 0;
        // The caller's wait covers only the first read; once a frame has begun, each further read
        // gets the line's own limit.
        wait = AsciiCharacterLimit;
    }
}
