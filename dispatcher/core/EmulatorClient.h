#pragma once
// The dispatcher's way to the emulator of one unit table row, on 127.0.0.1.
//
// Every front connection that addresses the row's unit shares a few connections to its
// emulator (links, opened at their first request and kept), and takes them in turn.
// Requests on a link do not wait for each other: each is matched to its answer by a
// transaction identifier of the link's own, and waits at most AnswerTimeout for it. At
// most the row's limit of requests are under way at once; one beyond it is refused as if
// the emulator could not be reached. Stopping the dispatcher aborts the client, which wakes
// every waiting exchange, so no front connection thread is held past the stop.
#include "dispatcher/core/EmulatorLink.h"
#include "dispatcher/core/ExchangeResult.h"
#include "modbus/wire/ModbusTypes.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class TEmulatorClient {
public:
    /// How long one request may take, from its start to its whole answer.
    static constexpr std::chrono::milliseconds AnswerTimeout { 2000 };
    /// Connections to each emulator: two let an emulator serve on two threads.
    static constexpr size_t DefaultLinks = 2;

    /// A client for the emulator of a row with Unit (0 for none) listening on Port, with at
    /// most MaxRequests requests under way (0: no limit) over Links connections; not connected.
    TEmulatorClient(int32_t Unit, uint16_t Port, int32_t MaxRequests, size_t Links = DefaultLinks);

    /// Sends Request and reads its answer into Answer; does nothing once aborted.
    TExchangeResult Exchange(std::span<const uint8_t> Request, TModBusRequestBuffer& Answer);
    /// Ends every waiting exchange at once and refuses every later one; any thread.
    void Abort();

    const int32_t Unit; ///< the row's unit; 0 when the row has none
    const uint16_t Port; ///< the emulator's port

private:
    const int32_t MaxRequests;
    std::atomic<int32_t> Requests { 0 }; ///< under way now
    std::atomic<size_t> NextLink { 0 };
    std::vector<std::unique_ptr<TEmulatorLink>> Links;
};

/// One client per row that has an emulator port, in table order.
using TEmulatorClientList = std::vector<std::unique_ptr<TEmulatorClient>>;

/// The last client serving UnitId; a client whose unit lies outside 0 to 255 never matches.
TEmulatorClient* FindEmulatorClientIn(const TEmulatorClientList& Clients, uint8_t UnitId);
