#pragma once
// A record of TCP traffic as a pcap file that capture tools read as if it had been taken
// on the wire: every payload a connection received or sent becomes one TCP segment
// between the connection's real addresses and ports, with sequence numbers that run on
// per connection, and each connection opens with a handshake and ends with its close.
//
// The connection threads only queue what they saw, under a short lock and without any
// file work; one writer thread of the capture's own makes the segments and writes them, so
// a slow disk holds up no connection. Should the queue outgrow QueueLimit, the payloads
// that do not fit are left out and counted. When the file would pass its size limit it is
// renamed to FILE.1 (FILE.1.pcap for FILE.pcap), replacing an older one, and a new file is
// begun. Start and Stop belong to one thread (the owner's main thread); Record and Ended
// may come from any thread at any time, and do nothing while the capture is stopped.
#include "common/net/TcpEndpoints.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

/// What a capture came to when it stopped.
struct TCaptureSummary {
    bool Started = false; ///< a capture had been started (it may have failed since)
    uint64_t Dropped = 0; ///< payloads left out because the disk did not keep up
    std::string Error; ///< why writing ended early; empty when it did not
};

class TTrafficCapture {
public:
    /// Bytes of payload that may wait for the writer before payloads are left out.
    static constexpr size_t QueueLimit = 16u << 20;

    TTrafficCapture();
    /// Stops.
    ~TTrafficCapture();
    TTrafficCapture(const TTrafficCapture&) = delete;
    TTrafficCapture& operator=(const TTrafficCapture&) = delete;

    /// Records into File from now on, going on after what a capture file of this kind
    /// already holds and beginning any other file anew; a capture already running stops
    /// first. Throws EFileError when the file cannot be opened or written.
    void Start(const std::string& File, uint64_t FileLimitBytes);
    /// Writes what is queued, closes the file and says how the capture went; an empty
    /// summary when none had been started.
    TCaptureSummary Stop();
    /// Whether payloads are recorded now; cheap, for any thread.
    bool Capturing() const { return Running.load(std::memory_order_relaxed); }

    /// Payload sent over Connection, by its client (FromClient) or by its server.
    void Record(const TTcpEndpoints& Connection, bool FromClient, std::span<const uint8_t> Payload);
    /// Connection has ended.
    void Ended(const TTcpEndpoints& Connection);

    /// The name FILE.pcap takes when it is renamed at its limit: FILE.1.pcap.
    static std::string RotatedName(const std::string& File);

private:
    struct TEvent;
    class TWriter;

    void Queue(TEvent Event);
    void WriterMain();

    std::atomic<bool> Running { false };
    std::mutex Lock;
    std::condition_variable Waiting;
    std::vector<TEvent> Pending;
    size_t PendingBytes = 0;
    bool Stopping = false;
    uint64_t Dropped = 0;
    std::string WriterError; ///< set by the writer thread under Lock when it gave up
    std::unique_ptr<TWriter> Writer;
    std::thread WriterThread;
};
