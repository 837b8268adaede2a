#pragma once
// The Modbus conversations of a capture: its TCP connections to the devices' port (or to
// any port), each direction reassembled and split into frames, every request paired with
// its answer (by transaction id over Modbus/TCP, in turn over RTU).
#include "emulator/learn/CaptureReader.h"
#include "emulator/learn/ModbusFrames.h"
#include "emulator/learn/TcpStream.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

/// A request and the device's answer to it.
struct TModbusExchange {
    const TEndpoint* Master = nullptr;
    const TEndpoint* Device = nullptr;
    uint8_t Unit = 0;
    bool Rtu = false;
    std::span<const uint8_t> Request; ///< PDU: function code and data
    std::span<const uint8_t> Answer; ///< PDU
    int64_t TimeUs = 0; ///< when the answer was captured
};

struct TConversationCounts {
    uint64_t Conversations = 0; ///< TCP connections that carried Modbus frames
    uint64_t Exchanges = 0;
    uint64_t Unpaired = 0; ///< requests never answered and answers to no request
    uint64_t Damaged = 0; ///< frames and packets skipped as damaged
};

class TModbusConversations {
public:
    /// Requests and answers still waiting for their other half, per connection.
    static constexpr size_t MaxOutstanding = 256;
    /// Connections followed at once; a new one beyond them ends the one quiet longest.
    static constexpr size_t MaxConnections = 4096;

    using TExchanges = std::function<void(const TModbusExchange&)>;

    /// DevicePort: the devices' TCP port; none follows every port.
    TModbusConversations(std::optional<uint16_t> DevicePort, TExchanges OnExchange);
    ~TModbusConversations();

    /// One captured segment.
    void Add(const TCapturedSegment& Segment);
    /// The capture has ended: what is still waiting is unpaired.
    void Finish();

    /// Counts so far (Damaged without the capture reader's packets).
    TConversationCounts Counts() const;

private:
    struct TConnection;
    TConnection* ConnectionOf(const TCapturedSegment& Segment, bool& FromMaster);
    void Close(std::map<std::pair<TEndpoint, TEndpoint>, std::unique_ptr<TConnection>>::iterator It);
    void Frame(TConnection& Connection, bool FromMaster, const TModbusFrame& Frame, int64_t TimeUs);

    const std::optional<uint16_t> DevicePort;
    const TExchanges OnExchange;
    // Keyed by (master, device).
    std::map<std::pair<TEndpoint, TEndpoint>, std::unique_ptr<TConnection>> Connections;
    TConversationCounts Closed;
    uint64_t Segments = 0;
};
