#include "modbus/server/DatagramRequest.h"

#include "modbus/wire/ModbusConsts.h"
#include "modbus/wire/ModbusTypes.h"

bool IsWholeFrame(std::span<const uint8_t> Datagram)
{
    if (Datagram.size() < LengthFieldEnd)
        return false;
    const uint16_t length = GetWord(Datagram, RecLengthOffset);
    return TcpFrameLimits.Admits(length) && Datagram.size() == LengthFieldEnd + length;
}

void ServeDatagram(TModBusServer& Server, std::span<const uint8_t> Datagram, TConnection& Sender)
{
    // A datagram is never joined to the next one: a short or long one is no request.
    if (IsWholeFrame(Datagram))
        Server.ServeRequest(Datagram, Sender);
}
