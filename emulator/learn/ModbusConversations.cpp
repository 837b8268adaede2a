/*
 * Turns captured TCP segments into pairs of a Modbus request and its answer. A segment is matched
 * to its connection, put in order by the stream of its direction and cut into frames by that
 * direction's splitter; a request then waits under its key until an answer takes it out and the
 * pair goes to OnExchange. The figures of ended connections gather in Closed, and those of open
 * ones stay with the connection until it closes.
 */
#include "emulator/learn/ModbusConversations.h"

struct TModbusConversations::TConnection {
    TConnection(const TEndpoint& Master, const TEndpoint& Device)
        : Master(Master)
        , Device(Device)
    {
    }
    struct TRequest {
        uint8_t Unit = 0;
        std::vector<uint8_t> Pdu;
    };

    const TEndpoint Master;
    const TEndpoint Device;
    TFraming Framing = TFraming::Unknown;
    TTcpStream Requests;
    TTcpStream Answers;
    // Each splitter holds a reference to Framing above, so the first frame recognized in either
    // direction settles how both are read.
    TModbusFrameSplitter RequestFrames { true, Framing };
    TModbusFrameSplitter AnswerFrames { false, Framing };
    bool MasterDone = false;
    bool DeviceDone = false;
    bool Modbus = false;
    uint64_t LastSegment = 0; ///< the number of the connection's latest segment
    // By transaction id; RTU has one request at a time, under 0.
    std::map<uint16_t, TRequest> Outstanding;
    // Only Exchanges and Unpaired are kept up here; Add below works out the other two.
    TConversationCounts Counts;

    void Add(TConversationCounts& Into) const
    {
        Into.Conversations += Modbus ? 1 : 0;
        Into.Exchanges += Counts.Exchanges;
        // Requests still waiting count as if the connection ended now. With 3 unpaired and 2
        // waiting this adds 5; an answer to one of the two later makes it 4.
        Into.Unpaired += Counts.Unpaired + Outstanding.size();
        // Other traffic on a port followed is not Modbus at all rather than damaged.
        if (Modbus)
            Into.Damaged += RequestFrames.DamagedFrames() + AnswerFrames.DamagedFrames();
    }
};

TModbusConversations::TModbusConversations(std::optional<uint16_t> DevicePort, TExchanges OnExchange)
    : DevicePort(DevicePort)
    , OnExchange(std::move(OnExchange))
{
}

TModbusConversations::~TModbusConversations() = default;

TModbusConversations::TConnection* TModbusConversations::ConnectionOf(const TCapturedSegment& Segment, bool& FromMaster)
{
    const TEndpoint& source = Segment.Source;
    const TEndpoint& destination = Segment.Destination;
    if (DevicePort && source.Port != *DevicePort && destination.Port != *DevicePort)
        return nullptr;
    // Keys hold the master first, so a match in the segment's own order means the master sent it,
    // and a match in reverse order means the device did.
    if (auto it = Connections.find({ source, destination }); it != Connections.end()) {
        FromMaster = true;
        return it->second.get();
    }
    if (auto it = Connections.find({ destination, source }); it != Connections.end()) {
        FromMaster = false;
        return it->second.get();
    }
    // A bare acknowledgement opens nothing; otherwise the last one after both FINs would bring a
    // closed connection back.
    if (Segment.Length == 0 && !(Segment.Flags & TcpFlag::Syn))
        return nullptr;
    // Who opened the connection is the master; without its opening, the device is the one
    // on the devices' port, else the one on the lower port (masters' ports are ephemeral).
    if (Segment.Flags & TcpFlag::Syn)
        FromMaster = !(Segment.Flags & TcpFlag::Ack);
    else if (DevicePort && source.Port != destination.Port)
        FromMaster = destination.Port == *DevicePort;
    else
        FromMaster = destination.Port <= source.Port;
    // Runs before the new entry is inserted, so the newcomer, whose LastSegment is still 0, cannot
    // be picked as the quietest.
    if (Connections.size() >= MaxConnections) {
        auto quietest = Connections.begin();
        for (auto it = Connections.begin(); it != Connections.end(); ++it)
            if (it->second->LastSegment < quietest->second->LastSegment)
                quietest = it;
        Close(quietest);
    }
    const TEndpoint& master = FromMaster ? source : destination;
    const TEndpoint& device = FromMaster ? destination : source;
    auto& slot = Connections[{ master, device }];
    slot = std::make_unique<TConnection>(master, device);
    return slot.get();
}

void TModbusConversations::Add(const TCapturedSegment& Segment)
{
    bool fromMaster = false;
    TConnection* connection = ConnectionOf(Segment, fromMaster);
    if (!connection)
        return;
    // Counting starts at 1 and grows with each segment followed, so a lower number means a longer
    // quiet.
    connection->LastSegment = ++Segments;
    TTcpStream& stream = fromMaster ? connection->Requests : connection->Answers;
    TModbusFrameSplitter& splitter = fromMaster ? connection->RequestFrames : connection->AnswerFrames;
    stream.Add(
        Segment.Sequence, Segment.Flags & TcpFlag::Syn, Segment.Payload, Segment.Length,
        [&](const uint8_t* Data, size_t Length) {
            // An answer that waited behind a hole gets the time of the segment that released it,
            // not of the one that carried it.
            splitter.Add(Data, Length,
                [&](const TModbusFrame& Frame) { this->Frame(*connection, fromMaster, Frame, Segment.TimeUs); });
        },
        [&] { splitter.Hole(); });
    (fromMaster ? connection->MasterDone : connection->DeviceDone) |= (Segment.Flags & TcpFlag::Fin) != 0;
    // Closing destroys the connection, so this must stay the last step, after the stream's
    // callbacks have run.
    if ((Segment.Flags & TcpFlag::Rst) || (connection->MasterDone && connection->DeviceDone))
        Close(Connections.find({ connection->Master, connection->Device }));
}

void TModbusConversations::Frame(TConnection& Connection, bool FromMaster, const TModbusFrame& Frame, int64_t TimeUs)
{
    Connection.Modbus = true;
    const uint16_t key = Connection.Framing == TFraming::Rtu ? 0 : Frame.Transaction;
    auto& outstanding = Connection.Outstanding;
    if (FromMaster) {
        auto [it, added] = outstanding.try_emplace(key);
        if (!added)
            ++Connection.Counts.Unpaired; // asked again before an answer came
        else if (outstanding.size() > MaxOutstanding) {
            // Drops the lowest key, but not the request just added, since it is filled in below.
            // With 0 to 255 waiting, a request 300 pushes out 0.
            outstanding.erase(outstanding.begin() == it ? std::next(it) : outstanding.begin());
            ++Connection.Counts.Unpaired;
        }
        it->second.Unit = Frame.Unit;
        // Copied because the frame's bytes lie in the segment or in the splitter's buffer, which
        // do not last until the answer.
        it->second.Pdu.assign(Frame.Pdu.begin(), Frame.Pdu.end());
        return;
    }
    const auto it = outstanding.find(key);
    // An answer from another unit leaves the request waiting for the right one.
    if (it == outstanding.end() || it->second.Unit != Frame.Unit) {
        ++Connection.Counts.Unpaired;
        return;
    }
    ++Connection.Counts.Exchanges;
    // The request and both endpoints point into the connection, so the receiver must copy what it
    // keeps; the request is erased right after the call.
    OnExchange({ .Master = &Connection.Master,
        .Device = &Connection.Device,
        .Unit = Frame.Unit,
        .Rtu = Connection.Framing == TFraming::Rtu,
        .Request = it->second.Pdu,
        .Answer = Frame.Pdu,
        .TimeUs = TimeUs });
    outstanding.erase(it);
}

void TModbusConversations::Close(std::map<std::pair<TEndpoint, TEndpoint>, std::unique_ptr<TConnection>>::iterator It)
{
    It->second->Add(Closed);
    Connections.erase(It);
}

void TModbusConversations::Finish()
{
    // Takes the first entry afresh each time, because Close erases the one it is given.
    while (!Connections.empty())
        Close(Connections.begin());
}

TConversationCounts TModbusConversations::Counts() const
{
    TConversationCounts counts = Closed;
    for (const auto& [key, connection] : Connections)
        connection->Add(counts);
    return counts;
}
