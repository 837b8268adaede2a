#pragma once
// The serial RTU gateway of both programs: bridges a Modbus RTU master on a serial line to
// the program's own Modbus TCP server on 127.0.0.1.
//
// The gateway owns its serial port for the whole program; the port's event thread runs
// each relay. A relay reads one RTU request, delimited by the silence of the line, drops
// it when its CRC is wrong (in ASCII mode: one frame from ':' to CR LF, dropped when its
// LRC is wrong), puts a Modbus TCP header with the gateway's own transaction
// counter in front of it, sends it over the TCP client and reads the answer framed by its
// length field within the read limit. The answer goes back to the serial line with a fresh
// CRC (or as ASCII text with its LRC). One request is in flight at a time: bytes that arrive during a relay wait in the
// serial input queue for the next one. Failures end a relay silently (the RTU master times
// out by itself); the gateway writes no log lines. The relay's TCP client is used by the
// event thread only; the main thread reaches it only to start, abort and dispose of it.
#include "common/net/TcpClient.h"
#include "common/serial/SerialPort.h"
#include "modbus/gateway/AsciiFrame.h"
#include "modbus/gateway/LineAnswer.h"
#include "modbus/wire/ModbusTypes.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>

namespace Gateway {

/// The gateway's serial-side buffer: an RTU frame, CRC included (not the Modbus server's type).
using TModBusDataBuffer = std::array<uint8_t, 260>;
/// The TCP-side buffer, exactly a Modbus TCP frame: the header, then the unit identifier
/// and the PDU in the 260 bytes after the length field.
using TModBusIPBuffer = std::array<uint8_t, LengthFieldEnd + std::tuple_size_v<TModBusDataBuffer>>;

} // namespace Gateway

class TGatewayFrm {
public:
    /// Time limits of the TCP client: connecting, and reading one answer.
    static constexpr std::chrono::milliseconds ConnectTimeout { 5000 };
    static constexpr std::chrono::milliseconds ReadTimeout { 2000 };
    /// How long a relay waits for a request to begin after the port signalled input.
    static constexpr std::chrono::milliseconds FirstByteWait { 250 };
    /// How often StopGateway calls its WhileWaiting while a relay is in flight.
    static constexpr std::chrono::milliseconds StopWaitSlice { 10 };

    /// Creates the gateway with its port closed and at the default settings.
    TGatewayFrm();
    /// Stops the gateway.
    ~TGatewayFrm();
    TGatewayFrm(const TGatewayFrm&) = delete;
    TGatewayFrm& operator=(const TGatewayFrm&) = delete;

    /// The window caption, translated.
    const std::string& Caption() const { return CaptionText; }
    /// The serial port, whose settings are the gateway's serial settings.
    TSerialPort& ComPort() { return SerialPort; }
    const TSerialPort& ComPort() const { return SerialPort; }

    /// Time that StartGateway's client waits for an answer beyond ReadTimeout: a server
    /// that delays its answers on purpose still reaches the serial line.
    std::chrono::milliseconds ExtraReadTime {};
    /// Share (0 .. 100) of the answers sent with a wrong CRC (LRC in ASCII) on purpose;
    /// set before StartGateway.
    double BadCheckPercent = 0;
    /// Answers sent with a wrong check so far.
    std::atomic<uint64_t> BadChecks { 0 };
    /// Raised after each of them, on the port's event thread; set before StartGateway.
    TBadCheckEvent OnBadCheck;

    /// Opens the serial port and connects to 127.0.0.1:Port. True when the port opened;
    /// false with ErrorText set when it did not. A failed connect throws ESocketError and
    /// leaves the port open: each relay then tries again.
    bool StartGateway(int32_t Port, std::string& ErrorText);
    /// Stops the gateway. With WhileWaiting, the relay in flight is waited for while
    /// WhileWaiting is called again and again: the server may wait for the caller's thread
    /// before it answers (the caller runs the work queued to its main thread), and the answer still
    /// reaches the serial line. A relay still waiting for the server then gives up at once;
    /// the serial port closes and the TCP client is disposed of.
    void StopGateway(const std::function<void()>& WhileWaiting = {});

    /// Received-bytes notification of the port, on its event thread: relays unless busy.
    void ComPortRxChar(int32_t Count);
    /// Relays one request and its answer; never throws.
    void RelayFrame();

    /// Transaction counter of the MBAP header: 0 after StartGateway, incremented per request.
    std::atomic<uint16_t> TransactionID { 0 };
    /// TCP port given to StartGateway.
    std::atomic<int32_t> GatewayIpPort { 0 };
    /// 0 while idle; during a relay, the byte count that started it.
    std::atomic<int32_t> RxCount { 0 };
    /// Relays ended since the gateway was created, whatever became of their frames.
    uint64_t RelaysDone();

private:
    Gateway::TModBusDataBuffer ModbusComBuffer {};
    Gateway::TModBusIPBuffer ModbusIPBuffer {};
    /// An answer's ASCII text, in ASCII mode.
    std::array<uint8_t, MaxAsciiFrameLength> AsciiText {};
    TBadCheckDraw BadCheck;
    /// Guards the client: StartGateway connects it while a relay may already be waiting.
    std::mutex ClientLock;
    /// Relays ended so far, counted under RelayLock and signalled by RelayEnded for StopGateway.
    uint64_t RelaysEnded = 0;
    std::mutex RelayLock;
    std::condition_variable RelayEnded;
    std::unique_ptr<TTcpClient> GatewayTCPClient;
    std::string CaptionText;
    TSerialPort SerialPort;
};
