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
// the connection threads, after waking every exchange with an emulator, so that each
// thread ends within the wait. A connection thread holds only a block it shares with the
// dispatcher (the client list of its run, the way to the log) and never the dispatcher
// itself, so even a thread that outlives the wait never reaches a destroyed object.
#include "common/net/TcpServer.h"
#include "common/net/TrafficCapture.h"
#include "common/runtime/EventLog.h"
#include "common/runtime/MainThread.h"
#include "dispatcher/core/DispatcherSettings.h"
#include "dispatcher/core/EmulatorClient.h"
#include "dispatcher/core/UnitTable.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class TDispatchFrm {
public:
    /// StopDispatcher's pause after the server is off: rounds of running the main thread's work.
    static constexpr int DrainRounds = 10;

    /// Routes by the units of Table to the ports that Settings give; logs through EventLog.
    TDispatchFrm(
        TMainThread& MainThread, TEventLog& EventLog, const TDispatcherSettings& Settings, const TUnitTable& Table);
    /// Stops the server without running the main thread's work: destroy it stopped, or once
    /// the main thread refuses hand-overs, so that no connection thread waits for it. The
    /// main thread object must outlive the dispatcher's connection threads.
    ~TDispatchFrm();
    TDispatchFrm(const TDispatchFrm&) = delete;
    TDispatchFrm& operator=(const TDispatchFrm&) = delete;

    /// The window's caption, translated.
    const std::string& Caption() const { return CaptionText; }

    /// Builds the client list from the table and listens on TcpIpPort; nothing when the
    /// table is closed. Throws ESocketError when the port cannot be opened.
    void StartDispatcher();
    /// Wakes every exchange with an emulator, stops listening and ends every front connection
    /// while running the main thread's work, lets that work drain for DrainRounds rounds of
    /// DrainRound, and frees the clients.
    void StopDispatcher();

    /// The last client of the current run serving UnitId, or none (also when stopped).
    TEmulatorClient* FindEmulatorClient(uint8_t UnitId) const;
    /// The clients of the current run; none when stopped.
    const TEmulatorClientList* EmulatorClients() const;

    /// Whether the server listens.
    bool Active() const;
    /// The port listened on (the system's pick when TcpIpPort is 0).
    uint16_t BoundPort() const;

    /// Where every front request and answer is recorded while it runs.
    TTrafficCapture& FrontCapture() { return *Capture; }

    /// How long stopping waits for the front connection threads (5000 ms).
    void SetTerminateWaitTime(std::chrono::milliseconds Value);

    /// Length of one round of StopDispatcher's drain (200 ms).
    std::chrono::milliseconds DrainRound { 200 };
    /// Connections the next start opens to each emulator.
    size_t EmulatorLinks = TEmulatorClient::DefaultLinks;

private:
    class TServer;
    struct TShared;
    struct TFrontSession;

    /// Routes one request of a front connection, on its thread.
    static void TCPServerExecute(TTcpConnection& Connection, TFrontSession& Session);
    /// Makes every exchange of the current run give up at once, waiting or not.
    void AbortExchanges();

    TMainThread& MainThread;
    const TDispatcherSettings& Settings;
    const TUnitTable& Table;
    const std::string CaptionText;
    const std::shared_ptr<TTrafficCapture> Capture = std::make_shared<TTrafficCapture>();
    const std::shared_ptr<TShared> Shared;
    std::unique_ptr<TServer> TCPServer;
};
