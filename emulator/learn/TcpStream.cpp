#include "emulator/learn/TcpStream.h"

namespace {

// Sequence numbers wrap: a is before b when the distance from b to a is negative.
int32_t Distance(uint32_t From, uint32_t To)
{
    return static_cast<int32_t>(To - From);
}

} // namespace

void TTcpStream::Add(
    uint32_t Sequence, bool Syn, const uint8_t* Data, size_t Length, const TBytes& OnBytes, const THole& OnHole)
{
    if (Syn) {
        // A new connection on the same addresses starts the stream anew.
        Sequence += 1;
        Started = true;
        Next = Sequence;
        Ahead.clear();
        Waiting = 0;
    }
    if (Length == 0)
        return;
    if (!Started) {
        Started = true;
        Next = Sequence;
    }
    if (Distance(Next, Sequence) > 0) {
        std::vector<uint8_t>& held = Ahead[Sequence];
        if (held.size() < Length) {
            Waiting += Length - held.size();
            held.assign(Data, Data + Length);
        }
        if (Waiting > MaxWaitingBytes) {
            // The hole's bytes are not in the capture: go on from the first segment after it.
            uint32_t first = Ahead.begin()->first;
            for (const auto& [sequence, bytes] : Ahead)
                if (Distance(Next, sequence) < Distance(Next, first))
                    first = sequence;
            OnHole();
            Next = first;
            DeliverWaiting(OnBytes);
        }
        return;
    }
    Deliver(Sequence, Data, Length, OnBytes);
    DeliverWaiting(OnBytes);
}

void TTcpStream::Deliver(uint32_t Sequence, const uint8_t* Data, size_t Length, const TBytes& OnBytes)
{
    // Bytes before Next were delivered already (a retransmission, or a segment that overlaps).
    const auto seen = static_cast<size_t>(-Distance(Next, Sequence));
    if (seen >= Length)
        return;
    Next += static_cast<uint32_t>(Length - seen);
    OnBytes(Data + seen, Length - seen);
}

void TTcpStream::DeliverWaiting(const TBytes& OnBytes)
{
    bool delivered = true;
    while (delivered && !Ahead.empty()) {
        delivered = false;
        for (auto it = Ahead.begin(); it != Ahead.end(); ++it) {
            if (Distance(Next, it->first) > 0)
                continue;
            const std::vector<uint8_t> bytes = std::move(it->second);
            Waiting -= bytes.size();
            const uint32_t sequence = it->first;
            Ahead.erase(it);
            Deliver(sequence, bytes.data(), bytes.size(), OnBytes);
            delivered = true;
            break;
        }
    }
}
