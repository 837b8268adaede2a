#pragma once
// What a front worker's event loop and its emulator links share: the things the loop
// waits on, one relayed request, and what a link tells the worker about its requests.
#include "dispatcher/core/ExchangeResult.h"

#include <cstdint>
#include <span>
#include <vector>

class TEmulatorClient;
class TEmulatorLink;
struct TFrontConnection;

/// A socket in a worker's epoll set; its events are handed to it.
class TEpollTarget {
public:
    /// Handles the epoll events of the socket.
    virtual void OnEvents(uint32_t Events) = 0;

protected:
    ~TEpollTarget() = default;
};

/// A request of a front connection on its way to an emulator and back.
struct TFrontRequest {
    TFrontConnection* Front = nullptr;
    TEmulatorClient* Client = nullptr;
    uint16_t OriginalId = 0; ///< the master's transaction identifier
    uint8_t Unit = 0;
    TEmulatorLink* Link = nullptr; ///< while it waits there for its answer
    uint16_t LinkId = 0; ///< its identifier on Link
    uint64_t EndOffset = 0; ///< where its bytes end in Link's stream
    bool Done = false;
    TExchangeStage Stage = TExchangeStage::Sent; ///< how far it got, once Done
    std::vector<uint8_t> Answer; ///< held only while an earlier request of its connection is under way
};

/// What a link tells about the requests waiting on it.
class TLinkOwner {
public:
    /// Request's answer is in, with the master's identifier back in place.
    virtual void Answered(TFrontRequest& Request, std::span<const uint8_t> Answer) = 0;
    /// Request will get no answer; Stage says how far it got.
    virtual void Failed(TFrontRequest& Request, TExchangeStage Stage) = 0;

protected:
    ~TLinkOwner() = default;
};
