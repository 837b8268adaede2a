#pragma once
// One connection's way into a traffic capture: it finds the connection's two ends when
// the first payload is recorded, and records the connection's end when it goes.
#include "common/net/TcpConnection.h"
#include "common/net/TrafficCapture.h"

#include <memory>
#include <optional>
#include <span>

class TCaptureLink {
public:
    /// Records into Capture; none records nothing.
    explicit TCaptureLink(std::shared_ptr<TTrafficCapture> Capture);
    /// Records the connection's end, once anything of it was recorded.
    ~TCaptureLink();
    TCaptureLink(const TCaptureLink&) = delete;
    TCaptureLink& operator=(const TCaptureLink&) = delete;

    /// Bytes that the client of Connection sent (FromClient) or that it was sent.
    void Record(const TConnection& Connection, bool FromClient, std::span<const uint8_t> Bytes)
    {
        // Inline: every request of every connection passes here, mostly with nothing to do.
        if (Capture && Capture->Capturing())
            RecordNow(Connection, FromClient, Bytes);
    }

private:
    void RecordNow(const TConnection& Connection, bool FromClient, std::span<const uint8_t> Bytes);

    const std::shared_ptr<TTrafficCapture> Capture;
    std::optional<TTcpEndpoints> Ends;
};
