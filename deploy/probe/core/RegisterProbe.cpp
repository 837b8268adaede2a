#include "deploy/probe/core/RegisterProbe.h"

#include "common/base/Translation.h"
#include "common/net/TcpClient.h"
#include "modbus/wire/ModbusAnswerReader.h"
#include "modbus/wire/ModbusTypes.h"

namespace {

// Length field of the request: unit id, function code, address and quantity.
constexpr uint16_t RequestLength = 6;
// Length field of the answer: unit id, function code, byte count and one register.
constexpr uint16_t AnswerLength = 5;

// Each probe has a connection of its own, so any identifier tells its answer apart from
// whatever else the stream might carry.
constexpr uint16_t ProbeTransactionID = 0x5250;

} // namespace

std::array<uint8_t, ProbeRequestSize> ReadRegisterRequest(uint16_t TransactionID, uint8_t Unit, uint16_t Register)
{
    std::array<uint8_t, ProbeRequestSize> frame {};
    TModBusHeader { TransactionID, 0, RequestLength, Unit }.Write(frame);
    frame[FunctionCodeOffset] = FcReadHoldingRegisters;
    PutWord(frame, AddressOffset, Register);
    PutWord(frame, QuantityOffset, 1);
    return frame;
}

uint16_t RegisterFromAnswer(std::span<const uint8_t> Answer, uint16_t TransactionID, uint8_t Unit)
{
    if (Answer.size() < MbapHeaderSize + 1)
        throw EProbeError(Format(Tr("The answer is too short (%zu bytes)"), Answer.size()));
    const TModBusHeader header = TModBusHeader::Read(Answer);
    if (header.TransactionID != TransactionID || header.ProtocolID != 0 || header.UnitID != Unit)
        throw EProbeError(Format(Tr("The answer does not belong to the request (transaction %u, protocol %u, unit %u)"),
            unsigned { header.TransactionID }, unsigned { header.ProtocolID }, unsigned { header.UnitID }));
    const uint8_t function = Answer[FunctionCodeOffset];
    if (function == (FcReadHoldingRegisters | ExceptionFlag) && Answer.size() == ExceptionReplySize)
        throw EProbeError(Format(Tr("The slave answered with exception %u"), unsigned { Answer[ExceptionCodeOffset] }));
    if (function != FcReadHoldingRegisters || header.RecLength != AnswerLength || Answer.size() != ReplyDataOffset + 2
        || Answer[ReplyByteCountOffset] != 2)
        throw EProbeError(Format(
            Tr("The answer is not one register (function %u, %zu bytes)"), unsigned { function }, Answer.size()));
    return GetWord(Answer, ReplyDataOffset);
}

uint16_t ProbeRegister(const TProbeTarget& Target)
{
    TTcpClient client(Target.Host, Target.Port, Target.Timeout, Target.Timeout);
    client.Connect();
    client.Write(ReadRegisterRequest(ProbeTransactionID, Target.Unit, Target.Register));
    const auto deadline = client.ReadDeadline();
    TModBusRequestBuffer answer;
    const size_t size
        = ReadModbusAnswer([&](std::span<uint8_t> Part) { client.ReadExact(Part, deadline); }, answer, TcpFrameLimits);
    try {
        if (size == 0)
            throw EProbeError(Format(
                Tr("The answer's length field is out of range (%u)"), unsigned { GetWord(answer, RecLengthOffset) }));
        return RegisterFromAnswer(std::span(answer).first(size), ProbeTransactionID, Target.Unit);
    } catch (const EProbeError& e) {
        // Named like the client's own errors, so that every failure says whom it was about.
        throw EProbeError(Format("%s:%u: %s", Target.Host.c_str(), unsigned { Target.Port }, e.what()));
    }
}
