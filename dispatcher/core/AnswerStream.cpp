#include "dispatcher/core/AnswerStream.h"

TAnswerStream::TAnswerStream(size_t LargestFeed)
{
    // A full feed plus the start of an answer left over from the one before.
    Pending.reserve(LargestFeed + LengthFieldEnd + TcpFrameLimits.MaxLength);
}

void TAnswerStream::Feed(std::span<const uint8_t> Bytes)
{
    if (Start > 0) {
        Pending.erase(Pending.begin(), Pending.begin() + static_cast<ptrdiff_t>(Start));
        Start = 0;
    }
    Pending.insert(Pending.end(), Bytes.begin(), Bytes.end());
}

void TAnswerStream::Clear()
{
    DroppedBytes += Pending.size() - Start;
    Pending.clear();
    Start = 0;
}
