#pragma once
// One connection from the dispatcher to an emulator, shared by every request that is sent
// on it, none waiting for the one before.
//
// Each request goes out under a transaction identifier of the link's own and waits for the
// answer that carries it, which is handed back with the request's original identifier.
// Nobody reads the connection on behalf of others: a request waiting for its answer that
// finds the connection unread reads it itself, handing every answer it takes to its owner,
// until its own is in or its time is up, and then wakes another waiting request to read on.
// So a request alone on the link reads its own answer, with no hand-over between threads.
//
// An answer nobody waits for is dropped. The identifier of a request that gave up stays
// taken until its answer comes or the connection is closed, so a late answer can never
// pass for the answer to another request; when too many are taken that way the connection
// is closed once nobody waits on it. A connection that breaks, or whose answers cannot be
// framed, fails every request waiting on it; the next request opens it again, and requests
// that come while it is being opened wait for that attempt instead of starting their own.
#include "common/net/TcpClient.h"
#include "common/net/TcpConnection.h"
#include "dispatcher/core/ExchangeResult.h"
#include "modbus/wire/ModbusFramer.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>

class TEmulatorLink {
public:
    using TClock = std::chrono::steady_clock;

    /// Identifiers of requests that gave up, kept taken, before the link is renewed.
    static constexpr size_t AbandonedLimit = 256;

    /// A link to the emulator on 127.0.0.1 at Port; opening it may take ConnectTimeout.
    TEmulatorLink(uint16_t Port, std::chrono::milliseconds ConnectTimeout);
    ~TEmulatorLink();
    TEmulatorLink(const TEmulatorLink&) = delete;
    TEmulatorLink& operator=(const TEmulatorLink&) = delete;

    /// Sends Request and waits until Deadline for its answer, put into Answer.
    TExchangeResult Exchange(
        std::span<const uint8_t> Request, TModBusRequestBuffer& Answer, TClock::time_point Deadline);
    /// Fails every waiting exchange at once and refuses every later one; any thread.
    void Abort();

private:
    /// A request on the link, living on the stack of the thread that waits for it.
    struct TWaiter {
        TWaiter(TModBusRequestBuffer& Answer, uint16_t OriginalId)
            : Answer(Answer)
            , OriginalId(OriginalId)
        {
        }

        TModBusRequestBuffer& Answer;
        const uint16_t OriginalId;
        size_t AnswerSize = 0; ///< set when the answer is in
        bool Failed = false; ///< the connection it was sent on has gone
        std::condition_variable Wake;
    };

    /// Opens the connection, or waits for the attempt under way; whether it is open.
    bool Open(std::unique_lock<std::mutex>& Guard);
    /// Reads the connection once, for everybody, until Deadline at most.
    void ReadOnce(std::unique_lock<std::mutex>& Guard, TClock::time_point Deadline);
    /// Takes Count bytes read from From into Received, or its end when none came.
    void Take(const std::shared_ptr<TTcpConnection>& From, size_t Count);
    /// Hands each complete answer taken to the request it belongs to.
    void Deliver();
    /// A free identifier, or none when every one is taken.
    bool TakeId(uint16_t& Id);
    /// Gives Id up for a request that stopped waiting.
    void Abandon(uint16_t Id);
    /// Wakes one waiting request so that it reads on, when the reader has left.
    void WakeReader();
    /// Closes the connection and fails every request on it.
    void Drop();

    std::mutex Lock; ///< guards everything below but Received and Connector
    bool Aborted = false;
    std::shared_ptr<TTcpConnection> Connection; ///< none until opened and after Drop
    bool Connecting = false;
    uint64_t ConnectAttempts = 0; ///< counts finished attempts, for those waiting on one
    std::condition_variable ConnectDone;
    std::optional<TModBusFramer> Framer; ///< the answers of the current connection
    /// Requests sent on the connection by identifier; none for one that gave up.
    std::unordered_map<uint16_t, TWaiter*> Pending;
    size_t Abandoned = 0; ///< entries of Pending without a request
    uint16_t NextId = 0;
    bool Reading = false; ///< a request reads the connection
    std::array<uint8_t, 4096> Received; ///< the reading request's bytes
    TTcpClient Connector; ///< used only by the request that opens the connection
};
