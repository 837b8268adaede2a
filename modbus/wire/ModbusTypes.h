#pragma once
// The Modbus TCP records as they travel: a request or reply is a 269-byte array read and
// written at named offsets through explicit big-endian helpers, never cast to a struct.
#include "modbus/wire/ModbusConsts.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// Offsets in a request or reply buffer.
constexpr size_t TransactionIDOffset = 0;
constexpr size_t ProtocolIDOffset = 2;
constexpr size_t RecLengthOffset = 4;
constexpr size_t UnitIDOffset = 6;
constexpr size_t FunctionCodeOffset = 7;
constexpr size_t MBPDataOffset = 8;
constexpr size_t AddressOffset = 8; ///< starting address of every served code
constexpr size_t QuantityOffset = 10; ///< quantity, or the value of codes 5 and 6
constexpr size_t WriteDataOffset = 13; ///< values of codes 15 and 16, after the byte count
constexpr size_t ReplyByteCountOffset = 8; ///< byte count of a read's reply
constexpr size_t ReplyDataOffset = 9; ///< values of a read's reply
constexpr size_t ExceptionCodeOffset = 8; ///< exception code of an exception reply

/// A request as received, or a reply while it is built.
using TModBusRequestBuffer = std::array<uint8_t, RequestBufferSize>;
/// The bytes after the function code.
using TModBusDataBuffer = std::array<uint8_t, RequestBufferSize - MBPDataOffset>;
/// Register values handed to or filled by an event; entry 0 is the first addressed register.
using TModRegisterData = std::array<uint16_t, EventDataSize>;
/// Bit values handed to or filled by an event; entry 0 is the first addressed bit.
using TModCoilData = std::array<bool, EventDataSize>;

static_assert(std::tuple_size_v<TModBusDataBuffer> == 261);

/// The length fields a side of a connection accepts; any other breaks the stream.
struct TFrameLimits {
    uint16_t MinLength;
    uint16_t MaxLength;

    /// Whether a frame with length field Length can be taken.
    constexpr bool Admits(uint16_t Length) const { return Length >= MinLength && Length <= MaxLength; }
};

/// Requests, and the answers of our own servers: unit id and function code at least, at
/// most what a request buffer holds.
constexpr TFrameLimits TcpFrameLimits { MinFrameLength, MaxFrameLength };
static_assert(LengthFieldEnd + MaxFrameLength == RequestBufferSize);

/// The big-endian 16-bit value at Offset.
inline uint16_t GetWord(std::span<const uint8_t> Bytes, size_t Offset)
{
    return static_cast<uint16_t>(Bytes[Offset] << 8 | Bytes[Offset + 1]);
}

/// Writes Value big-endian at Offset.
inline void PutWord(std::span<uint8_t> Bytes, size_t Offset, uint16_t Value)
{
    Bytes[Offset] = static_cast<uint8_t>(Value >> 8);
    Bytes[Offset + 1] = static_cast<uint8_t>(Value);
}

/// The MBAP header: the first 7 bytes of every frame.
struct TModBusHeader {
    uint16_t TransactionID = 0;
    uint16_t ProtocolID = 0;
    uint16_t RecLength = 0; ///< bytes after this field: unit id and PDU
    uint8_t UnitID = 0;

    /// The header at the start of Frame (at least 7 bytes).
    static TModBusHeader Read(std::span<const uint8_t> Frame)
    {
        return { GetWord(Frame, TransactionIDOffset), GetWord(Frame, ProtocolIDOffset), GetWord(Frame, RecLengthOffset),
            Frame[UnitIDOffset] };
    }

    /// Writes the header to the start of Frame (at least 7 bytes).
    void Write(std::span<uint8_t> Frame) const
    {
        PutWord(Frame, TransactionIDOffset, TransactionID);
        PutWord(Frame, ProtocolIDOffset, ProtocolID);
        PutWord(Frame, RecLengthOffset, RecLength);
        Frame[UnitIDOffset] = UnitID;
    }
};
