#pragma once
// The connection as the request step of one request sees it: the answer first waits out
// the delay the request was given (a close ends the wait at once, so a stop never waits
// for it), then goes to the peer, wrong on the wire when the request was given a wire
// fault, and to the traffic capture as it went out. Everything else passes on.
#include "common/net/CaptureLink.h"
#include "common/net/TcpConnection.h"
#include "modbus/server/WireFaults.h"

#include <chrono>
#include <optional>

/// The peer, each write recorded into the traffic capture as it went out.
class TRecordedPeer : public TConnection {
public:
    TRecordedPeer(TConnection& Peer, TCaptureLink& Capture)
        : Peer(Peer)
        , Capture(Capture)
    {
    }
    std::string PeerIP() const override { return Peer.PeerIP(); }
    void Write(std::span<const uint8_t> Bytes) override
    {
        Peer.Write(Bytes);
        Capture.Record(Peer, false, Bytes);
    }
    void Close() override { Peer.Close(); }
    bool WaitClosed(std::chrono::milliseconds Timeout) override { return Peer.WaitClosed(Timeout); }
    std::optional<TTcpEndpoints> Endpoints() const override { return Peer.Endpoints(); }

protected:
    TConnection& Peer;
    TCaptureLink& Capture;
};

class TAnswerPath : public TRecordedPeer {
public:
    TAnswerPath(TConnection& Peer, std::chrono::milliseconds Delay, TCaptureLink& Capture,
        std::optional<TWireFault> Wire = std::nullopt, std::chrono::milliseconds PiecePause = {})
        : TRecordedPeer(Peer, Capture)
        , Delay(Delay)
        , Wire(Wire)
        , PiecePause(PiecePause)
    {
    }

    /// Whether an answer went out with the wire fault.
    bool WireFaulted() const { return Faulted; }

    /// Once the delay has passed, or at once when the connection was closed meanwhile
    /// (then the write throws as on any closed connection).
    void Write(std::span<const uint8_t> Bytes) override
    {
        if (Delay.count() > 0) {
            Peer.WaitClosed(Delay);
            Delay = {};
        }
        if (!Wire)
            return TRecordedPeer::Write(Bytes);
        // Each piece the fault sends is recorded as it goes.
        TRecordedPeer recorded(Peer, Capture);
        WriteWithFault(recorded, Bytes, *Wire, PiecePause);
        Faulted = true;
    }

private:
    std::chrono::milliseconds Delay;
    const std::optional<TWireFault> Wire;
    const std::chrono::milliseconds PiecePause;
    bool Faulted = false;
};
