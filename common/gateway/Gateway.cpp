#include "common/gateway/Gateway.h"

#include "common/base/Translation.h"
#include "common/gateway/RtuFramer.h"

#include <algorithm>
#include <exception>

using namespace Gateway;

namespace {

// Slave address, function code and the two CRC bytes.
constexpr size_t MinRtuFrameLength = 4;
constexpr uint8_t BroadcastAddress = 0;
constexpr size_t CrcSize = 2;

void PutWord(uint8_t* At, uint16_t Value)
{
    At[0] = static_cast<uint8_t>(Value >> 8);
    At[1] = static_cast<uint8_t>(Value & 0xFF);
}

uint16_t GetWord(const uint8_t* At)
{
    return static_cast<uint16_t>((At[0] << 8) | At[1]);
}

} // namespace

std::array<uint8_t, IPHeaderSize> Gateway::PackIPHeader(const TModBusIPHeader& Header)
{
    std::array<uint8_t, IPHeaderSize> bytes;
    PutWord(&bytes[0], Header.TransactionID);
    PutWord(&bytes[2], Header.ProtocolID);
    PutWord(&bytes[4], Header.RecLength);
    return bytes;
}

TModBusIPHeader Gateway::UnpackIPHeader(std::span<const uint8_t, IPHeaderSize> Bytes)
{
    return { GetWord(&Bytes[0]), GetWord(&Bytes[2]), GetWord(&Bytes[4]) };
}

uint16_t Gateway::ModbusCRC16(const TModBusDataBuffer& Buffer, uint16_t Length)
{
    uint16_t crc = 0xFFFF;
    const size_t count = std::min<size_t>(Length, Buffer.size());
    for (size_t i = 0; i < count; ++i) {
        crc ^= Buffer[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) != 0 ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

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

void TGatewayFrm::StopGateway()
{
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
    RxCount = 0;
}

void TGatewayFrm::RelayFrame()
{
    try {
        const size_t length = ReadRtuFrame(SerialPort, ModbusComBuffer, FirstByteWait);
        if (length < MinRtuFrameLength)
            return;
        const uint16_t dataLength = static_cast<uint16_t>(length - CrcSize);
        const uint16_t crc = ModbusCRC16(ModbusComBuffer, dataLength);
        if (ModbusComBuffer[dataLength] != (crc & 0xFF) || ModbusComBuffer[dataLength + 1] != (crc >> 8))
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
        ModbusIPBuffer.Header = { id, 0, dataLength };
        std::copy_n(ModbusComBuffer.begin(), dataLength, ModbusIPBuffer.MBPData.begin());
        SendRequest(dataLength);
        // Nobody answers a broadcast on the serial line; a late answer from the server is
        // dropped before the next exchange.
        if (ModbusComBuffer[0] == BroadcastAddress)
            return;

        const uint16_t answerLength = ReceiveAnswer(id);
        if (answerLength == 0)
            return;
        std::copy_n(ModbusIPBuffer.MBPData.begin(), answerLength, ModbusComBuffer.begin());
        const uint16_t answerCrc = ModbusCRC16(ModbusComBuffer, answerLength);
        ModbusComBuffer[answerLength] = static_cast<uint8_t>(answerCrc & 0xFF);
        ModbusComBuffer[answerLength + 1] = static_cast<uint8_t>(answerCrc >> 8);
        SerialPort.Write(std::span<const uint8_t>(ModbusComBuffer.data(), answerLength + CrcSize));
    } catch (const std::exception&) {
        // The request is lost; the RTU master times out and asks again.
    }
}

void TGatewayFrm::SendRequest(uint16_t DataLength)
{
    std::array<uint8_t, IPHeaderSize + std::tuple_size_v<TModBusDataBuffer>> frame;
    const auto header = PackIPHeader(ModbusIPBuffer.Header);
    std::copy(header.begin(), header.end(), frame.begin());
    std::copy_n(ModbusIPBuffer.MBPData.begin(), DataLength, frame.begin() + IPHeaderSize);
    GatewayTCPClient->Write(std::span<const uint8_t>(frame.data(), IPHeaderSize + DataLength));
}

uint16_t TGatewayFrm::ReceiveAnswer(uint16_t Id)
{
    const auto deadline = GatewayTCPClient->ReadDeadline();
    for (;;) {
        std::array<uint8_t, IPHeaderSize> header;
        GatewayTCPClient->ReadExact(header, deadline);
        ModbusIPBuffer.Header = UnpackIPHeader(header);
        const uint16_t length = ModbusIPBuffer.Header.RecLength;
        // Unit identifier and function code at least, and room for the CRC on the serial side.
        if (length < 2 || length > MaxAnswerLength) {
            GatewayTCPClient->Disconnect();
            return 0;
        }
        GatewayTCPClient->ReadExact(std::span<uint8_t>(ModbusIPBuffer.MBPData.data(), length), deadline);
        // An answer that came after its request had been given up is skipped.
        if (ModbusIPBuffer.Header.TransactionID == Id)
            return length;
    }
}
