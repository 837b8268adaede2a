#include "dispatcher/core/EmulatorClient.h"

#include "modbus/wire/ModbusAnswerReader.h"

TEmulatorClient::TEmulatorClient(int32_t Unit, uint16_t Port)
    : Unit(Unit)
    , Port(Port)
    , Client("127.0.0.1", Port, ConnectTimeout, AnswerTimeout)
{
}

TExchangeResult TEmulatorClient::Exchange(std::span<const uint8_t> Request, TModBusRequestBuffer& Answer)
{
    std::lock_guard lock(Lock);
    TExchangeResult result;
    if (Aborted.load())
        return result;
    // Also finds a connection that the emulator has closed (it was restarted): it is
    // opened again at once instead of costing this request.
    Client.DiscardInput();
    result.Stage = TExchangeStage::NotConnected;
    try {
        if (!Client.Connected())
            Client.Connect();
        result.Stage = TExchangeStage::Connected;
        Client.Write(Request);
        result.Stage = TExchangeStage::Sent;
        const auto deadline = Client.ReadDeadline();
        const auto readExact = [&](std::span<uint8_t> Bytes) { Client.ReadExact(Bytes, deadline); };
        result.AnswerSize = ReadModbusAnswer(readExact, Answer, TcpFrameLimits);
        if (result.AnswerSize == 0) {
            Client.Disconnect();
            return result;
        }
        result.Stage = TExchangeStage::Answered;
    } catch (const ESocketError&) {
        Client.Disconnect();
    }
    return result;
}

void TEmulatorClient::Abort()
{
    Aborted.store(true);
    Client.Abort();
}

TEmulatorClient* FindEmulatorClientIn(const TEmulatorClientList& Clients, uint8_t UnitId)
{
    for (auto client = Clients.rbegin(); client != Clients.rend(); ++client)
        if ((*client)->Unit == int32_t { UnitId })
            return client->get();
    return nullptr;
}
