#include "modbus/gateway/RtuRelay.h"

#include "modbus/wire/ModbusAnswerReader.h"
#include "modbus/wire/ModbusCRC.h"
#include "modbus/wire/ModbusTypes.h"

#include <algorithm>

namespace {

constexpr uint8_t BroadcastAddress = 0;
// Answer length fields taken: up to what fits the serial buffer with its CRC.
constexpr TFrameLimits AnswerLimits { MinFrameLength, 258 };

// Reads the answer to the request with transaction Id into IPBuffer; its length field,
// or 0 when the answer is unusable.
uint16_t ReceiveAnswer(TTcpClient& Client, uint16_t Id, std::span<uint8_t> IPBuffer)
{
    const auto deadline = Client.ReadDeadline();
    const auto readExact = [&](std::span<uint8_t> Bytes) { Client.ReadExact(Bytes, deadline); };
    for (;;) {
        if (ReadModbusAnswer(readExact, IPBuffer, AnswerLimits) == 0) {
            Client.Disconnect();
            return 0;
        }
        // An answer that came after its request had been given up is skipped.
        const TModBusHeader header = TModBusHeader::Read(IPBuffer);
        if (header.TransactionID == Id)
            return header.RecLength;
    }
}

} // namespace

bool HasGoodCrc(std::span<const uint8_t> Frame)
{
    if (Frame.size() < MinRtuFrameLength)
        return false;
    const size_t length = Frame.size() - RtuCrcSize;
    const uint16_t crc = ModbusCRC16(Frame.first(length));
    return Frame[length] == (crc & 0xFF) && Frame[length + 1] == (crc >> 8);
}

size_t RelayRtuRequest(TTcpClient& Client, std::atomic<uint16_t>& TransactionID, std::span<const uint8_t> Request,
    std::span<uint8_t> IPBuffer, std::span<uint8_t> RtuAnswer)
{
    // A late answer to an earlier request must not pass for this one's; this also
    // notices a server that has closed the connection.
    Client.DiscardInput();
    if (!Client.Connected())
        Client.Connect();

    const uint16_t id = ++TransactionID;
    TModBusHeader { id, 0, static_cast<uint16_t>(Request.size()), Request[0] }.Write(IPBuffer);
    std::copy(Request.begin(), Request.end(), IPBuffer.begin() + UnitIDOffset);
    Client.Write(IPBuffer.first(UnitIDOffset + Request.size()));
    // Nobody answers a broadcast on the serial line; a late answer from the server is
    // dropped before the next exchange.
    if (Request[0] == BroadcastAddress)
        return 0;

    const uint16_t answerLength = ReceiveAnswer(Client, id, IPBuffer);
    if (answerLength == 0)
        return 0;
    std::copy_n(IPBuffer.begin() + UnitIDOffset, answerLength, RtuAnswer.begin());
    const uint16_t answerCrc = ModbusCRC16(RtuAnswer.first(answerLength));
    RtuAnswer[answerLength] = static_cast<uint8_t>(answerCrc & 0xFF);
    RtuAnswer[answerLength + 1] = static_cast<uint8_t>(answerCrc >> 8);
    return answerLength + RtuCrcSize;
}
