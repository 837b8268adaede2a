#include "modbus/server/WireFaults.h"

#include "modbus/wire/ModbusTypes.h"

#include <algorithm>
#include <vector>

namespace {

// A copy of Answer with one header or function field changed.
std::vector<uint8_t> Altered(std::span<const uint8_t> Answer, TWireFault Fault)
{
    std::vector<uint8_t> bytes(Answer.begin(), Answer.end());
    switch (Fault) {
    case TWireFault::WrongTransaction:
        PutWord(bytes, TransactionIDOffset, GetWord(bytes, TransactionIDOffset) ^ 0x8000);
        break;
    case TWireFault::WrongUnit:
        bytes[UnitIDOffset] = static_cast<uint8_t>(bytes[UnitIDOffset] + 1);
        break;
    default:
        // A code no master asked for; an exception answer keeps its exception bit.
        bytes[FunctionCodeOffset] ^= 0x40;
        break;
    }
    return bytes;
}

} // namespace

void WriteWithFault(
    TConnection& Peer, std::span<const uint8_t> Answer, TWireFault Fault, std::chrono::milliseconds Pause)
{
    switch (Fault) {
    case TWireFault::WrongTransaction:
    case TWireFault::WrongUnit:
    case TWireFault::WrongFunction:
        return Peer.Write(Altered(Answer, Fault));
    case TWireFault::JunkBefore: {
        std::vector<uint8_t> bytes(WireJunk.begin(), WireJunk.end());
        bytes.insert(bytes.end(), Answer.begin(), Answer.end());
        return Peer.Write(bytes);
    }
    case TWireFault::CutShort:
        return Peer.Write(Answer.first(Answer.size() - 1));
    case TWireFault::SentTwice:
        Peer.Write(Answer);
        return Peer.Write(Answer);
    case TWireFault::InPieces:
        Peer.Write(Answer.first(Answer.size() / 2));
        // The wait sends the first piece on its own.
        if (Peer.WaitClosed(Pause))
            return;
        return Peer.Write(Answer.subspan(Answer.size() / 2));
    case TWireFault::BadCheck:
        break;
    }
    Peer.Write(Answer);
}
