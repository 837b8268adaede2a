#include "common/gateway/Gateway.h"

#include "common/base/Translation.h"
#include "common/gateway/RtuFramer.h"
#include "modbus/wire/ModbusAnswerReader.h"
#include "modbus/wire/ModbusCRC.h"

#include <algorithm>
#include <exception>

namespace {

// Slave address, function code and the two CRC bytes.
constexpr size_t MinRtuFrameLength = 4;
constexpr uint8_t BroadcastAddress = 0;
constexpr size_t CrcSize = 2;

} // namespace

TGatewayFrm::TGatewayFrm()
    : CaptionText(Tr("Linkbridge"))
{
    SerialPort.OnRxChar = [this](int32_t Count) { ComPortRxChar(Count); };
}

TGatewayFrm::~TGatewayFrm()
{
    StopGateway();
}

bool TGatewayFrm::StartGateway(int32_t Port, std::string& ErrorText)
{
    // Held until connected, so a request that comes in at once waits for the connection.
    std::lock_guard lock(ClientLock);
    TransactionID = 0;
    GatewayIpPort = Port;
    RxCount = 0;
    bool opened = true;
    try {
        SerialPort.Open();
    } catch (const std::exception&) {
        opened = false;
        ErrorText = Tr("COM port: Error opening com port");
    }
    GatewayTCPClient
        = std::make_unique<TTcpClient>("127.0.0.1", static_cast<uint16_t>(Port), ConnectTimeout, ReadTimeout);
    GatewayTCPClient->Connect();
    return opened;
}

void TGatewayFrm::StopGateway(const std::function<void()>& WhileWaiting)
{
    if (WhileWaiting) {
        // Only the relay in flight now: a master that keeps sending must not hold the stop.
        std::unique_lock lock(RelayLock);
        const uint64_t awaited = RelaysEnded + (RxCount != 0 ? 1 : 0);
        while (RelaysEnded < awaited) {
            RelayEnded.wait_for(lock, StopWaitSlice);
            lock.unlock();
            WhileWaiting();
            lock.lock();
        }
    }
    // Only the main thread sets the client, so it may be read here while a relay holds the lock.
    if (GatewayTCPClient)
        GatewayTCPClient->Abort();
    // The relay uses the client: the event thread ends first.
    SerialPort.Close();
    std::lock_guard lock(ClientLock);
    GatewayTCPClient.reset();
}

void TGatewayFrm::ComPortRxChar(int32_t Count)
{
    int32_t idle = 0;
    if (!RxCount.compare_exchange_strong(idle, Count))
        return;
    RelayFrame();
    {
        std::lock_guard lock(RelayLock);
        RxCount = 0;
        ++RelaysEnded;
    }
    RelayEnded.notify_all();
}

uint64_t TGatewayFrm::RelaysDone()
{
    std::lock_guard lock(RelayLock);
    return RelaysEnded;
}

void TGatewayFrm::RelayFrame()
{
    try {
        const size_t length = ReadRtuFrame(SerialPort, ModbusComBuffer, FirstByteWait);
        if (length < MinRtuFrameLength)
            return;
        const auto request = std::span<const uint8_t>(ModbusComBuffer).first(length - CrcSize);
        const uint16_t crc = ModbusCRC16(request);
        if (ModbusComBuffer[request.size()] != (crc & 0xFF) || ModbusComBuffer[request.size() + 1] != (crc >> 8))
            return;

        std::lock_guard lock(ClientLock);
        if (!GatewayTCPClient)
            return;
        // A late answer to an earlier request must not pass for this one's; this also
        // notices a server that has closed the connection.
        GatewayTCPClient->DiscardInput();
        if (!GatewayTCPClient->Connected())
            GatewayTCPClient->Connect();

        const uint16_t id = ++TransactionID;
        TModBusHeader { id, 0, static_cast<uint16_t>(request.size()), request[0] }.Write(ModbusIPBuffer);
        std::copy(request.begin(), request.end(), ModbusIPBuffer.begin() + UnitIDOffset);
        GatewayTCPClient->Write(std::span(ModbusIPBuffer).first(UnitIDOffset + request.size()));
        // Nobody answers a broadcast on the serial line; a late answer from the server is
        // dropped before the next exchange.
        if (request[0] == BroadcastAddress)
            return;

        const uint16_t answerLength = ReceiveAnswer(id);
        if (answerLength == 0)
            return;
        std::copy_n(ModbusIPBuffer.begin() + UnitIDOffset, answerLength, ModbusComBuffer.begin());
        const uint16_t answerCrc = ModbusCRC16(std::span(ModbusComBuffer).first(answerLength));
        ModbusComBuffer[answerLength] = static_cast<uint8_t>(answerCrc & 0xFF);
        ModbusComBuffer[answerLength + 1] = static_cast<uint8_t>(answerCrc >> 8);
        SerialPort.Write(std::span(ModbusComBuffer).first(answerLength + CrcSize));
    } catch (const std::exception&) {
        // The request is lost; the RTU master times out and asks again.
    }
}

uint16_t TGatewayFrm::ReceiveAnswer(uint16_t Id)
{
    const auto deadline = GatewayTCPClient->ReadDeadline();
    const auto readExact = [&](std::span<uint8_t> Bytes) { GatewayTCPClient->ReadExact(Bytes, deadline); };
    for (;;) {
        if (ReadModbusAnswer(readExact, ModbusIPBuffer, AnswerLimits) == 0) {
            GatewayTCPClient->Disconnect();
            return 0;
        }
        // An answer that came after its request had been given up is skipped.
        const TModBusHeader header = TModBusHeader::Read(ModbusIPBuffer);
        if (header.TransactionID == Id)
            return header.RecLength;
    }
}
