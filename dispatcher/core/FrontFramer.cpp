/*
 * Gathers received bytes in one buffer and hands out each whole frame as a view into it, reading
 * only when none is complete.
 */
#include "dispatcher/core/FrontFramer.h"

#include <cstring>

std::span<const uint8_t> TFrontFramer::NextFrame(TTcpConnection& Connection)
{
    for (;;) {
        const size_t held = End - Begin;
        if (held >= MbapFrame::HeaderSize) {
            const size_t length = MbapFrame::LengthField(std::span(Buffer).subspan(Begin));
            if (length == 0 || length > MbapFrame::MaxLength) {
                Connection.Close();
                return {};
            }
            if (held >= MbapFrame::HeaderSize + length) {
                const auto frame = std::span<const uint8_t>(Buffer).subspan(Begin, MbapFrame::HeaderSize + length);
                Begin += frame.size();
                return frame;
            }
        }
        // The frame handed out last is done with: its bytes may be overwritten now.
        if (held == 0) {
            Begin = End = 0;
        } else if (Begin > 0 && Buffer.size() - End < MbapFrame::MaxSize) {
            // With End at 400, the 538-byte buffer has 138 bytes left, fewer than a largest frame
            // of 269, so the unfinished frame moves to the front.
            std::memmove(Buffer.data(), Buffer.data() + Begin, held);
            Begin = 0;
            End = held;
        }
        // Checked last, so complete frames received before the end are still handed out.
        if (!Connection.IsOpen())
            return {};
        End += Connection.Read(std::span(Buffer).subspan(End), ReadSlice);
    }
}
