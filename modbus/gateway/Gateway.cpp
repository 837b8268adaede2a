#include "modbus/gateway/Gateway.h"

#include "common/base/Translation.h"
#include "modbus/gateway/RtuFramer.h"
#include "modbus/gateway/RtuRelay.h"

#include <exception>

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
    GatewayTCPClient = std::make_unique<TTcpClient>(
        "127.0.0.1", static_cast<uint16_t>(Port), ConnectTimeout, ReadTimeout + ExtraReadTime);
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
        const TLineMode mode = SerialPort.Settings().Mode;
        // An ASCII frame comes checked, its LRC taken off; an RTU frame is checked here.
        std::span<const uint8_t> request;
        if (mode == TLineMode::Ascii) {
            request = std::span<const uint8_t>(ModbusComBuffer)
                          .first(ReadAsciiFrame(SerialPort, ModbusComBuffer, FirstByteWait));
            if (request.empty())
                return;
        } else {
            const size_t length = ReadRtuFrame(SerialPort, ModbusComBuffer, FirstByteWait);
            const auto frame = std::span<const uint8_t>(ModbusComBuffer).first(length);
            if (!HasGoodCrc(frame))
                return;
            request = frame.first(length - RtuCrcSize);
        }
        std::lock_guard lock(ClientLock);
        if (!GatewayTCPClient)
            return;
        const size_t answer
            = RelayRtuRequest(*GatewayTCPClient, TransactionID, request, ModbusIPBuffer, ModbusComBuffer);
        if (answer == 0)
            return;
        const bool badCheck = BadCheck.Draw(BadCheckPercent);
        SerialPort.Write(LineAnswer(std::span(ModbusComBuffer).first(answer), mode, badCheck, AsciiText));
        if (!badCheck)
            return;
        ++BadChecks;
        if (OnBadCheck)
            OnBadCheck(SerialPort.Settings().Port, ModbusComBuffer[1]);
    } catch (const std::exception&) {
        // The request is lost; the RTU master times out and asks again.
    }
}
