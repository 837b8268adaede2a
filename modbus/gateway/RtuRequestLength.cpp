#include "modbus/gateway/RtuRequestLength.h"

namespace {

constexpr size_t CrcSize = 2;

// Length of a request whose byte count is at CountAt, with the bytes before it.
TRtuLengthStatus Counted(std::span<const uint8_t> Bytes, size_t CountAt, size_t& Length)
{
    if (Bytes.size() <= CountAt)
        return TRtuLengthStatus::NeedMore;
    Length = CountAt + 1 + Bytes[CountAt] + CrcSize;
    return TRtuLengthStatus::Known;
}

TRtuLengthStatus Fixed(size_t Size, size_t& Length)
{
    Length = Size;
    return TRtuLengthStatus::Known;
}

} // namespace

TRtuLengthStatus RtuRequestLength(std::span<const uint8_t> Bytes, size_t& Length)
{
    if (Bytes.size() < 2)
        return TRtuLengthStatus::NeedMore;
    switch (Bytes[1]) {
    case 1: // read coils, discrete inputs, holding and input registers: address and quantity
    case 2:
    case 3:
    case 4:
    case 5: // write single coil and register: address and value
    case 6:
    case 8: // diagnostics: sub-function and data
        return Fixed(8, Length);
    case 7: // exception status, event counter, event log, server id: nothing but the code
    case 11:
    case 12:
    case 17:
        return Fixed(4, Length);
    case 15: // write multiple coils and registers: address, quantity, byte count
    case 16:
        return Counted(Bytes, 6, Length);
    case 20: // file records: byte count
    case 21:
        return Counted(Bytes, 2, Length);
    case 22: // mask write register: address, and mask, or mask
        return Fixed(10, Length);
    case 23: // read/write registers: read address and quantity, write address, quantity and byte count
        return Counted(Bytes, 10, Length);
    case 24: // FIFO queue: address
        return Fixed(6, Length);
    case 43: // device identification: MEI type, read code, object id; other MEI types vary
        if (Bytes.size() < 3)
            return TRtuLengthStatus::NeedMore;
        return Bytes[2] == 14 ? Fixed(7, Length) : TRtuLengthStatus::Unknown;
    default:
        return TRtuLengthStatus::Unknown;
    }
}
