// libFuzzer target for the ASCII framer of the serial line. The first input byte picks the
// size of the pieces the rest arrives in, the second how often a frame begun is given up.
// Every frame taken must encode back to characters that frame it again, with the same bytes.
#include "modbus/gateway/AsciiFrame.h"

#include <algorithm>
#include <array>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size < 2)
        return 0;
    const size_t piece = Data[0] % 32 + 1;
    const uint8_t dropEvery = Data[1];
    const std::span<const uint8_t> characters(Data + 2, Size - 2);
    TAsciiFramer framer;
    std::vector<uint8_t> frame;
    size_t pieces = 0;
    for (size_t at = 0; at < characters.size(); at += piece) {
        framer.Feed(characters.subspan(at, std::min(piece, characters.size() - at)));
        if (dropEvery != 0 && ++pieces % dropEvery == 0)
            framer.DropBegun();
        while (framer.Next(frame)) {
            // Slave address and function code at least; never more than the line carries.
            if (frame.size() < 2 || 2 * (frame.size() + 1) + 3 > MaxAsciiFrameLength)
                std::abort();
            std::array<uint8_t, MaxAsciiFrameLength> text {};
            TAsciiFramer again;
            again.Feed(std::span(text).first(EncodeAscii(frame, text)));
            std::vector<uint8_t> back;
            if (!again.Next(back) || back != frame || again.Rejected() != 0)
                std::abort();
        }
    }
    return 0;
}
