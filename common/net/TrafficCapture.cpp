/*
 * Records the payloads of TCP connections as a pcap file, wrapping them in made-up handshakes,
 * sequence numbers and closings. Record and Ended stamp an event with the time and queue it under
 * Lock; the writer thread swaps the whole queue out and writes it without the lock, so callers do
 * not wait for the disk. Start opens the file before the thread runs, and Stop joins the thread
 * before it touches the writer or its error. A write error ends the capture and is kept until Stop
 * reports it.
 */
#include "common/net/TrafficCapture.h"

#include "common/base/Errors.h"
#include "common/base/Translation.h"
#include "common/net/PcapRecord.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

namespace {

using TClock = std::chrono::system_clock;

// The first sequence numbers of the made-up handshakes; captures show them relative anyway.
constexpr uint32_t ClientFirstSeq = 1000;
constexpr uint32_t ServerFirstSeq = 5000;

} // namespace

// One payload, or the end of a connection when End is set; FromClient and Payload then go unread.
// The payload is a copy, since the writer uses it after Record has returned.
struct TTrafficCapture::TEvent {
    TClock::time_point Time;
    TTcpEndpoints Connection;
    bool FromClient = true;
    bool End = false;
    std::vector<uint8_t> Payload;
};

// The file and the connections' sequence numbers; only the writer thread touches it.
class TTrafficCapture::TWriter {
public:
    // The limit is raised to at least one byte more than the file header. With a limit of 0, each
    // event therefore gets a file of its own.
    TWriter(std::string FileName, uint64_t Limit)
        : Name(std::move(FileName))
        , Limit(std::max<uint64_t>(Limit, PcapFileHeaderSize + 1))
    {
        Open(ContinuesCapture());
    }

    ~TWriter()
    {
        if (File != nullptr)
            std::fclose(File);
    }

    // Writes every event; throws EFileError once the file fails.
    void Write(const std::vector<TEvent>& Events)
    {
        // An event's segments are built before the size is checked, so a handshake and the data
        // that caused it land in the same file. With a limit of 1000, a size of 900 and 150 new
        // bytes, the file is rotated first. An event larger than the limit is still written whole,
        // into a file that holds only the header.
        for (const TEvent& event : Events) {
            Record.clear();
            MakeSegments(event);
            if (Size + Record.size() > Limit && Size > PcapFileHeaderSize)
                Rotate();
            Put(Record);
        }
        // Flushing after each batch brings a full disk to light here, while the error can still be
        // reported.
        if (std::fflush(File) != 0)
            Fail();
    }

private:
    // The next sequence number of each side. They start one past the first numbers because a SYN
    // takes up one.
    struct TStream {
        uint32_t ClientSeq = ClientFirstSeq + 1;
        uint32_t ServerSeq = ServerFirstSeq + 1;
    };

    // Whether the file is a capture of this kind, to be gone on with.
    bool ContinuesCapture() const
    {
        // A missing, short or different file gives false, and Open then starts it afresh, dropping
        // what it held.
        FILE* file = std::fopen(Name.c_str(), "rbe");
        if (file == nullptr)
            return false;
        uint8_t header[PcapFileHeaderSize];
        const bool same = std::fread(header, 1, sizeof header, file) == sizeof header
            && std::memcmp(header, PcapFileHeader().data(), sizeof header) == 0;
        std::fclose(file);
        return same;
    }

    void Open(bool Append)
    {
        // "e": close-on-exec, so emulators started meanwhile never inherit the file.
        File = std::fopen(Name.c_str(), Append ? "abe" : "wbe");
        if (File == nullptr)
            throw EFileError(Format(Tr("Cannot open the capture file %s"), Name.c_str()));
        std::error_code error;
        Size = Append ? std::filesystem::file_size(Name, error) : 0;
        if (Size == 0) {
            const auto header = PcapFileHeader();
            Put(header);
        }
    }

    // The rename replaces an earlier rotated file, so at most two files remain. Streams is kept,
    // so open connections go on in the new file with their old numbers and no second handshake.
    void Rotate()
    {
        std::fclose(File);
        // Cleared so that the destructor does not close the file again if the rename or the
        // reopening throws.
        File = nullptr;
        std::error_code error;
        std::filesystem::rename(Name, RotatedName(Name), error);
        if (error)
            throw EFileError(Format(Tr("Cannot rename the capture file %s"), Name.c_str()));
        Open(false);
    }

    void Put(std::span<const uint8_t> Bytes)
    {
        if (std::fwrite(Bytes.data(), 1, Bytes.size(), File) != Bytes.size())
            Fail();
        Size += Bytes.size();
    }

    [[noreturn]] void Fail() const { throw EFileError(Format(Tr("Cannot write the capture file %s"), Name.c_str())); }

    // Appends one segment and moves its sender's number on. A first client payload of 12 bytes
    // goes out with seq 1001 and ack 5001; the client's number becomes 1013, which the server's
    // next segment acknowledges. The stream must already be in Streams, or the lookup would create
    // one without a handshake.
    void Segment(const TEvent& Event, bool FromClient, uint8_t Flags, std::span<const uint8_t> Payload = {})
    {
        TStream& stream = Streams[Event.Connection];
        const TEndpoint& client = Event.Connection.Client;
        const TEndpoint& server = Event.Connection.Server;
        uint32_t& seq = FromClient ? stream.ClientSeq : stream.ServerSeq;
        const uint32_t ack = FromClient ? stream.ServerSeq : stream.ClientSeq;
        AppendPcapRecord(Record,
            { Event.Time, FromClient ? client : server, FromClient ? server : client, FromClient, seq, ack, Flags,
                Payload });
        // A FIN counts as one byte of the stream, as the data does byte by byte.
        seq += static_cast<uint32_t>(Payload.size()) + ((Flags & TcpFin) != 0 ? 1 : 0);
    }

    // The handshake that opened the connection, made up when it is first seen.
    void Handshake(const TEvent& Event)
    {
        const TEndpoint& client = Event.Connection.Client;
        const TEndpoint& server = Event.Connection.Server;
        AppendPcapRecord(Record, { Event.Time, client, server, true, ClientFirstSeq, 0, TcpSyn, {} });
        AppendPcapRecord(
            Record, { Event.Time, server, client, false, ServerFirstSeq, ClientFirstSeq + 1, TcpSyn | TcpAck, {} });
        Streams.emplace(Event.Connection, TStream {});
        Segment(Event, true, TcpAck);
    }

    void MakeSegments(const TEvent& Event)
    {
        const bool known = Streams.contains(Event.Connection);
        if (Event.End) {
            // Nothing of this connection was captured, so there is no stream to close.
            if (!known)
                return;
            // The server is shown closing first. Each FIN moves its side's number on by one, so
            // the next segment from the other side acknowledges it.
            Segment(Event, false, TcpFin | TcpAck);
            Segment(Event, true, TcpFin | TcpAck);
            Segment(Event, false, TcpAck);
            // The same pair of endpoints may come back later; it then counts as new and gets its
            // own handshake.
            Streams.erase(Event.Connection);
            return;
        }
        if (!known)
            Handshake(Event);
        Segment(Event, Event.FromClient, TcpPsh | TcpAck, Event.Payload);
    }

    const std::string Name;
    const uint64_t Limit;
    FILE* File = nullptr;
    uint64_t Size = 0;
    std::map<TTcpEndpoints, TStream> Streams;
    std::vector<uint8_t> Record;
};

TTrafficCapture::TTrafficCapture() = default;

TTrafficCapture::~TTrafficCapture()
{
    Stop();
}

std::string TTrafficCapture::RotatedName(const std::string& File)
{
    // "/tmp/run.pcap" becomes "/tmp/run.1.pcap", so the extension stays last.
    const std::filesystem::path path(File);
    std::filesystem::path rotated = path.parent_path() / path.stem();
    rotated += ".1";
    rotated += path.extension();
    return rotated.string();
}

void TTrafficCapture::Start(const std::string& File, uint64_t FileLimitBytes)
{
    // Ends a capture still under way, whose summary is dropped; assigning to a joinable thread
    // would end the program.
    Stop();
    // Throws on the caller's thread if the file cannot be opened, before Running is set.
    Writer = std::make_unique<TWriter>(File, FileLimitBytes);
    {
        std::lock_guard lock(Lock);
        Stopping = false;
        Dropped = 0;
        Running.store(true, std::memory_order_relaxed);
    }
    WriterThread = std::thread([this] { WriterMain(); });
}

TCaptureSummary TTrafficCapture::Stop()
{
    // A writer thread that ended by an error is still joinable, so its error is reported here too.
    if (!WriterThread.joinable())
        return {};
    {
        std::lock_guard lock(Lock);
        // Set under Lock, or the writer could miss the wake-up between testing its condition and
        // going to sleep.
        Stopping = true;
        Running.store(false, std::memory_order_relaxed);
    }
    Waiting.notify_all();
    // The writer empties the queue before it ends, so events queued before the stop still reach
    // the file.
    WriterThread.join();
    TCaptureSummary summary;
    summary.Started = true;
    summary.Dropped = Dropped;
    summary.Error = std::move(WriterError);
    WriterError.clear();
    Writer.reset();
    return summary;
}

void TTrafficCapture::Record(const TTcpEndpoints& Connection, bool FromClient, std::span<const uint8_t> Payload)
{
    // Spares the copy of the payload when no capture runs; Queue tests again under Lock, as a Stop
    // may come in between.
    if (!Capturing())
        return;
    Queue({ TClock::now(), Connection, FromClient, false, { Payload.begin(), Payload.end() } });
}

void TTrafficCapture::Ended(const TTcpEndpoints& Connection)
{
    if (!Capturing())
        return;
    Queue({ TClock::now(), Connection, false, true, {} });
}

void TTrafficCapture::Queue(TEvent Event)
{
    bool wake = false;
    {
        std::lock_guard lock(Lock);
        if (!Running.load(std::memory_order_relaxed))
            return;
        // An end is never left out: its connection's state would stay behind.
        if (!Event.End && PendingBytes + Event.Payload.size() > QueueLimit) {
            ++Dropped;
            return;
        }
        // The writer sleeps only while the queue is empty, so only the first event of a batch
        // needs to wake it.
        wake = Pending.empty();
        PendingBytes += Event.Payload.size();
        Pending.push_back(std::move(Event));
    }
    if (wake)
        Waiting.notify_one();
}

void TTrafficCapture::WriterMain()
{
    std::vector<TEvent> batch;
    for (;;) {
        {
            std::unique_lock lock(Lock);
            Waiting.wait(lock, [this] { return Stopping || !Pending.empty(); });
            // Reached with an empty queue only when stopping.
            if (Pending.empty())
                return;
            batch.swap(Pending);
            PendingBytes = 0;
        }
        try {
            Writer->Write(batch);
        } catch (const std::exception& error) {
            // The disk is full or the file went away: the capture ends, the program goes on.
            std::lock_guard lock(Lock);
            WriterError = error.what();
            // The callers stop queuing at once, as nobody would empty the queue any more.
            Running.store(false, std::memory_order_relaxed);
            Pending.clear();
            return;
        }
        batch.clear();
    }
}
