#pragma once
// One connection from a front worker to an emulator, used by that worker's thread alone.
//
// Requests go out under a transaction identifier of the link's own, one after the other
// without waiting for an answer: Send puts a request's bytes behind the ones before and
// Flush writes all of them at once, so requests that a worker takes in together reach the
// emulator in one send. The answers are read as they come, many per receive, and each is
// matched by its identifier to the request it belongs to, in whatever order they arrive.
//
// An answer nobody waits for is dropped. The identifier of a request that gave up stays
// taken until its answer comes or the connection is closed, so a late answer can never
// pass for the answer to another request; when too many are taken that way the connection
// is closed once nobody waits on it. Bytes that begin no answer a request holds (a stray
// tail, an answer to nothing) are dropped up to the next answer that one does (see
// TAnswerStream), so they cost no later request. A connection that breaks fails every
// request waiting on it; the next request opens it again. Opening never blocks the
// worker: requests sent meanwhile wait for the attempt's outcome.
#include "common/base/FileDescriptor.h"
#include "dispatcher/core/AnswerStream.h"
#include "dispatcher/core/FrontRequest.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

class TEmulatorLink final : public TEpollTarget {
public:
    /// Identifiers of requests that gave up, kept taken, before the connection is renewed.
    static constexpr size_t AbandonedLimit = 256;

    /// A link to the emulator on 127.0.0.1 at Port, watched by the epoll set Epoll; Scratch
    /// takes each receive (shared by the worker's links). Not connected yet.
    TEmulatorLink(uint16_t Port, int Epoll, std::span<uint8_t> Scratch, TLinkOwner& Owner);
    /// Closes the connection without telling the owner anything.
    ~TEmulatorLink() = default;
    TEmulatorLink(const TEmulatorLink&) = delete;
    TEmulatorLink& operator=(const TEmulatorLink&) = delete;

    /// Queues Frame for Request under an identifier of the link's own, opening the
    /// connection when it is closed; the owner learns at once when that fails.
    void Send(TFrontRequest& Request, std::span<const uint8_t> Frame);
    /// Writes everything queued that the connection takes now.
    void Flush();
    /// Request stops waiting, untold; its identifier stays taken until its answer comes.
    void Abandon(TFrontRequest& Request);
    /// Request's time is up: the owner learns how far it got. An attempt to connect that
    /// has not succeeded within the time of a request waiting for it is given up, which
    /// fails every request waiting for it.
    void Expire(TFrontRequest& Request);

    void OnEvents(uint32_t Events) override;

private:
    enum class TState { Closed, Connecting, Open };

    /// Starts connecting; false when that failed at once.
    bool Connect();
    /// The attempt has ended: open, or closed with every request told.
    void FinishConnect();
    /// Reads what has arrived and hands each answer to its request.
    void Receive();
    /// Sets the events waited for: reading once open, writing while bytes wait to go out.
    void Watch(bool Writing);
    /// A free identifier, or none when every one is taken.
    bool TakeId(uint16_t& Id);
    /// How far Request has got on the link.
    TExchangeStage StageOf(const TFrontRequest& Request) const;
    /// Closes the connection and fails every request waiting on it.
    void Drop();

    const uint16_t Port;
    const int Epoll;
    const std::span<uint8_t> Scratch;
    TLinkOwner& Owner;
    TFileDescriptor Socket;
    TState State = TState::Closed;
    bool Writing = false; ///< epoll waits for room to write
    std::vector<uint8_t> Output; ///< queued bytes not written yet
    uint64_t Queued = 0; ///< bytes queued on the current connection
    uint64_t Written = 0; ///< of which written
    /// A request sent on the connection, as its answer must begin.
    struct TWaiting {
        TFrontRequest* Request; ///< none once it gave up
        uint8_t Unit;
        uint8_t Function;
    };
    /// Whether an answer beginning with Header belongs to a request sent on the connection.
    bool Holds(std::span<const uint8_t> Header) const;

    std::optional<TAnswerStream> Answers; ///< the answers of the current connection
    /// Requests sent on the connection by identifier.
    std::unordered_map<uint16_t, TWaiting> Pending;
    size_t Abandoned = 0; ///< entries of Pending without a request
    uint16_t NextId = 0;
};
