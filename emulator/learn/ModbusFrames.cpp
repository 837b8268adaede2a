#include "emulator/learn/ModbusFrames.h"

namespace {

constexpr size_t MbapHeaderLength = 7;
constexpr size_t MaxPduLength = 253;
// More than two of the longest frames and still nothing in step: the bytes are no frame.
constexpr size_t MaxUndecidedBytes = 2 * (MbapHeaderLength + MaxPduLength);

uint16_t Be16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// A header whose protocol and length could be Modbus/TCP's.
bool PlausibleMbapHeader(const uint8_t* Data)
{
    const uint16_t length = Be16(Data + 4);
    return Be16(Data + 2) == 0 && length >= 2 && length <= MaxPduLength + 1;
}

} // namespace

int ExpectedPduLength(const uint8_t* Pdu, size_t Available, bool Request)
{
    if (Available < 1)
        return 0;
    const uint8_t function = Pdu[0];
    // The byte count of the frame at Index, plus the bytes before it.
    auto counted = [&](size_t Index) { return Available > Index ? int(Index + 1 + Pdu[Index]) : 0; };
    if (function & 0x80)
        return Request || function == 0x80 ? -1 : 2;
    switch (function) {
    case 1:
    case 2:
    case 3:
    case 4:
        return Request ? 5 : counted(1);
    case 5:
    case 6:
        return 5;
    case 15:
    case 16:
        return Request ? counted(5) : 5;
    case 22:
        return 7;
    case 23:
        return Request ? counted(9) : counted(1);
    default:
        return -1;
    }
}

uint16_t ModbusCrc(const uint8_t* Data, size_t Length)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < Length; ++i) {
        crc ^= Data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

TModbusFrameSplitter::TModbusFrameSplitter(bool Request, TFraming& Framing)
    : Request(Request)
    , Framing(Framing)
{
}

TModbusFrameSplitter::TMatch TModbusFrameSplitter::MatchMbap(const uint8_t* Data, size_t Available) const
{
    if (Available < MbapHeaderLength + 1)
        return { TMatch::More };
    if (!PlausibleMbapHeader(Data))
        return {};
    const size_t length = 6 + Be16(Data + 4);
    if (length > Available)
        return { TMatch::More };
    if (!InStep) {
        // Out of step, a frame must fit its function, and what follows must look like a
        // header too, so that register values that happen to look like one do not count.
        const size_t pduLength = length - MbapHeaderLength;
        if (ExpectedPduLength(Data + MbapHeaderLength, pduLength, Request) != int(pduLength))
            return {};
        if (Available >= length + MbapHeaderLength && !PlausibleMbapHeader(Data + length))
            return {};
    }
    return { TMatch::Frame, length };
}

TModbusFrameSplitter::TMatch TModbusFrameSplitter::MatchRtu(const uint8_t* Data, size_t Available) const
{
    if (Available < 2)
        return { TMatch::More };
    const int pduLength = ExpectedPduLength(Data + 1, Available - 1, Request);
    if (pduLength < 0)
        return {};
    const size_t length = 1 + size_t(pduLength) + 2;
    if (pduLength == 0 || length > Available)
        return { TMatch::More };
    const uint16_t crc = ModbusCrc(Data, length - 2);
    if (Data[length - 2] != (crc & 0xFF) || Data[length - 1] != crc >> 8)
        return {};
    return { TMatch::Frame, length };
}

size_t TModbusFrameSplitter::Split(const uint8_t* Data, size_t Length, const TFrames& OnFrame)
{
    size_t used = 0;
    while (used < Length) {
        const uint8_t* data = Data + used;
        const size_t available = Length - used;
        const TMatch mbap = Framing != TFraming::Rtu ? MatchMbap(data, available) : TMatch {};
        const TMatch rtu
            = Framing != TFraming::Mbap && mbap.Kind != TMatch::Frame ? MatchRtu(data, available) : TMatch {};
        if (mbap.Kind == TMatch::Frame || rtu.Kind == TMatch::Frame) {
            const bool isMbap = mbap.Kind == TMatch::Frame;
            const size_t length = isMbap ? mbap.Length : rtu.Length;
            if (Framing == TFraming::Unknown)
                Framing = isMbap ? TFraming::Mbap : TFraming::Rtu;
            Skipping = false;
            InStep = true;
            TModbusFrame frame;
            if (isMbap) {
                frame.Transaction = Be16(data);
                frame.Unit = data[6];
                frame.Pdu = { data + MbapHeaderLength, length - MbapHeaderLength };
            } else {
                frame.Unit = data[0];
                frame.Pdu = { data + 1, length - 3 };
            }
            // In step, a frame is taken by its header's length; one whose length does not
            // fit its function is damaged.
            const int expected = ExpectedPduLength(frame.Pdu.data(), frame.Pdu.size(), Request);
            if (expected >= 0 && size_t(expected) != frame.Pdu.size())
                ++Damaged;
            else
                OnFrame(frame);
            used += length;
            continue;
        }
        if ((mbap.Kind == TMatch::More || rtu.Kind == TMatch::More) && available < MaxUndecidedBytes)
            break;
        if (!Skipping)
            ++Damaged;
        Skipping = true;
        InStep = false;
        ++used;
    }
    return used;
}

void TModbusFrameSplitter::Add(const uint8_t* Data, size_t Length, const TFrames& OnFrame)
{
    if (Buffer.empty()) {
        // The usual case: frames whole within a segment are read where they lie.
        const size_t used = Split(Data, Length, OnFrame);
        Buffer.assign(Data + used, Data + Length);
        return;
    }
    Buffer.insert(Buffer.end(), Data, Data + Length);
    const size_t used = Split(Buffer.data(), Buffer.size(), OnFrame);
    Buffer.erase(Buffer.begin(), Buffer.begin() + static_cast<std::ptrdiff_t>(used));
}

void TModbusFrameSplitter::Hole()
{
    if (!Buffer.empty())
        ++Damaged;
    Buffer.clear();
    InStep = false;
    Skipping = false;
}
