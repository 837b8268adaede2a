#pragma once
// The dispatcher's connection to the emulator of one unit table row, on 127.0.0.1.
//
// Every front connection that addresses the row's unit shares this one connection, so an
// exchange (bytes left over are dropped, the request is written, its answer is read framed
// by its length field, within the limits of a request) holds the client's lock from start
// to end. The connection is opened
// at the first exchange and kept; an exchange that fails or gets no answer in time closes
// it, so nothing late can pass for the answer to a later request, and the next exchange
// opens it again. Stopping the dispatcher aborts the client, which wakes an exchange that
// waits for the emulator, so no front connection thread is held past the stop.
#include "common/net/TcpClient.h"
#include "modbus/wire/ModbusTypes.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

/// How far an exchange got; each stage includes the ones before it.
enum class TExchangeStage {
    Dropped, ///< the client was aborted: nothing was tried
    NotConnected, ///< the emulator could not be reached
    Connected, ///< connected, but the request could not be sent
    Sent, ///< sent, but no usable answer came in time
    Answered, ///< the answer is in the answer buffer
};

/// What an exchange achieved.
struct TExchangeResult {
    TExchangeStage Stage = TExchangeStage::Dropped;
    size_t AnswerSize = 0; ///< bytes of the answer, header included, when Answered
};

class TEmulatorClient {
public:
    /// How long connecting to the emulator may take.
    static constexpr std::chrono::milliseconds ConnectTimeout { 3000 };
    /// How long the whole answer may take to arrive once the request is sent.
    static constexpr std::chrono::milliseconds AnswerTimeout { 2000 };

    /// A client for the emulator of a row with Unit (0 for none) listening on Port; not connected.
    TEmulatorClient(int32_t Unit, uint16_t Port);

    /// Sends Request and reads its answer into Answer; does nothing once aborted.
    TExchangeResult Exchange(std::span<const uint8_t> Request, TModBusRequestBuffer& Answer);
    /// Ends a waiting exchange at once and refuses every later one; any thread.
    void Abort();

    const int32_t Unit; ///< the row's unit; 0 when the row has none
    const uint16_t Port; ///< the emulator's port

private:
    std::mutex Lock; ///< one exchange at a time
    std::atomic<bool> Aborted { false };
    TTcpClient Client;
};

/// One client per row that has an emulator port, in table order.
using TEmulatorClientList = std::vector<std::unique_ptr<TEmulatorClient>>;

/// The last client serving UnitId; a client whose unit lies outside 0 to 255 never matches.
TEmulatorClient* FindEmulatorClientIn(const TEmulatorClientList& Clients, uint8_t UnitId);
