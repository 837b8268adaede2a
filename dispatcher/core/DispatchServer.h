#pragma once
// The dispatch server, the dispatcher's front: Modbus masters connect to it as to one
// slave, and each request goes unchanged to the emulator of its unit, whose answer goes
// back unchanged.
//
// Between StartDispatcher and StopDispatcher the server listens on TcpIpPort and holds one
// emulator client per table row that has an emulator port. Each front connection runs on
// its own thread: it cuts its stream into frames by their length field, picks the client
// of the last row with the frame's unit and lets that client carry out the exchange. A
// request that finds no client, no emulator or no answer in time gets no answer, and the
// connection goes on with its next request. Every step is logged through "View request"
// (the line is only formatted while it is on) and handed to the main thread, which the
// connection thread waits for; so StopDispatcher keeps running hand-overs while it waits for
// the connection threads. Each connection keeps the client list of the run it belongs to,
// so a thread that outlives the stop never reaches freed clients.
#include "common/net/TcpServer.h"
#include "common/runtime/EventLog.h"
#include "common/runtime/MainThread.h"
#include "dispatcher/core/DispatcherSettings.h"
#include "dispatcher/core/EmulatorClient.h"
#include "dispatcher/core/UnitTable.h"
#include "modbus/wire/ModbusFramer.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

/// What one front connection keeps from one request to the next.
struct TFrontSession {
    /// How long one wait for bytes lasts before the connection's state is looked at again.
    static constexpr std::chrono::milliseconds ReadSlice { 1000 };

    /// The next complete frame, valid until the next call; empty when none came within
    /// ReadSlice, when the connection has ended, or when its stream broke (the length field
    /// of a request out of bounds), which closes the connection here.
    std::span<const uint8_t> NextFrame(TTcpConnection& Connection);

    std::array<uint8_t, 4096> Received; ///< one read's bytes
    TModBusFramer Framer { std::tuple_size_v<decltype(Received)> }; ///< the connection's stream, cut into frames
    std::shared_ptr<const TEmulatorClientList> Clients; ///< the clients of the run it came in
};

class TDispatchFrm {
public:
    /// StopDispatcher's pause after the server is off: rounds of running the main thread's work.
    static constexpr int DrainRounds = 10;

    /// Routes by the units of Table to the ports that Settings give; logs through EventLog.
    TDispatchFrm(
        TMainThread& MainThread, TEventLog& EventLog, const TDispatcherSettings& Settings, const TUnitTable& Table);
    /// Stops the server without running the main thread's work: destroy it stopped, or once
    /// the main thread refuses hand-overs, so that no connection thread waits for it.
    ~TDispatchFrm();
    TDispatchFrm(const TDispatchFrm&) = delete;
    TDispatchFrm& operator=(const TDispatchFrm&) = delete;

    /// The window's caption, translated.
    const std::string& Caption() const { return CaptionText; }

    /// Builds the client list from the table and listens on TcpIpPort; nothing when the
    /// table is closed. Throws ESocketError when the port cannot be opened.
    void StartDispatcher();
    /// Stops listening and ends every front connection while running the main thread's
    /// work, lets that work drain for DrainRounds rounds of DrainRound, and frees the clients.
    void StopDispatcher();

    /// The last client of the current run serving UnitId, or none (also when stopped).
    TEmulatorClient* FindEmulatorClient(uint8_t UnitId) const;
    /// The clients of the current run; none when stopped.
    const TEmulatorClientList* EmulatorClients() const { return Clients.get(); }

    /// Routes one request of a front connection (runs on its thread).
    void TCPServerExecute(TTcpConnection& Connection, TFrontSession& Session);

    /// Whether the server listens.
    bool Active() const;
    /// The port listened on (the system's pick when TcpIpPort is 0).
    uint16_t BoundPort() const;

    /// Length of one round of StopDispatcher's drain (200 ms).
    std::chrono::milliseconds DrainRound { 200 };

private:
    class TServer;

    /// Formats and hands over a request log line, only while "View request" is on.
    template <class... TArgs> void ViewLog(const char* Text, TArgs... Args);

    TMainThread& MainThread;
    TEventLog& EventLog;
    const TDispatcherSettings& Settings;
    const TUnitTable& Table;
    const std::string CaptionText;
    std::unique_ptr<TServer> TCPServer;
    std::shared_ptr<const std::atomic<bool>> Serving;
    std::shared_ptr<const TEmulatorClientList> Clients;
};
