#pragma once
// The connection as the request step sees the frames of one read: their answers are
// gathered and go to the peer in one send once the last of those frames is served, so a
// master or a relay that sends several requests at once pays one system call for all
// their answers. Whatever lets the peer see more than the answers (a close, a wait on the
// connection) sends what is gathered first, so every answer keeps its order and its time.
#include "common/net/ServerTuning.h"
#include "common/net/TcpConnection.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

class TReplyBatch : public TConnection {
public:
    static constexpr size_t Capacity = TServerTuning::ReplyBatchBytes;
    using TBuffer = std::array<uint8_t, Capacity>;

    /// Gathers into Buffer, which outlives the batch (the connection's session keeps it).
    TReplyBatch(TTcpConnection& Peer, TBuffer& Buffer)
        : Peer(Peer)
        , Buffer(Buffer)
    {
    }
    /// Sends what is still gathered, as when a later frame's handler failed; a failing
    /// send is the end of the connection either way.
    ~TReplyBatch() override
    {
        try {
            Send();
        } catch (const ESocketError&) {
        }
    }
    TReplyBatch(const TReplyBatch&) = delete;
    TReplyBatch& operator=(const TReplyBatch&) = delete;

    std::string PeerIP() const override { return Peer.PeerIP(); }
    /// Gathers Bytes; a closed connection refuses them at once, as it always did.
    void Write(std::span<const uint8_t> Bytes) override
    {
        if (!Peer.IsOpen())
            return Peer.Write(Bytes);
        if (Bytes.size() > Capacity - Size)
            Send();
        if (Bytes.size() > Capacity)
            return Peer.Write(Bytes); // after what was gathered, to keep the order
        std::copy(Bytes.begin(), Bytes.end(), Buffer.begin() + Size);
        Size += Bytes.size();
    }
    void Close() override
    {
        try {
            Send();
        } catch (const ESocketError&) {
            // The connection broke: it is closed all the same.
        }
        Peer.Close();
    }
    bool WaitClosed(std::chrono::milliseconds Timeout) override
    {
        Send();
        return Peer.WaitClosed(Timeout);
    }
    std::optional<TTcpEndpoints> Endpoints() const override { return Peer.Endpoints(); }

    /// Sends what is gathered; throws as TTcpConnection::Write does.
    void Send()
    {
        const size_t size = Size;
        Size = 0;
        if (size > 0)
            Peer.Write(std::span(Buffer).first(size));
    }

private:
    TTcpConnection& Peer;
    TBuffer& Buffer;
    size_t Size = 0;
};
