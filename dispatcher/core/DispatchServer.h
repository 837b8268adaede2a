#pragma once
// The dispatch server, the dispatcher's front: Modbus masters connect to it as to one
// slave, and each request goes unchanged to the emulator of its unit, whose answer goes
// back unchanged.
//
// Between StartDispatcher and StopDispatcher the server listens on TcpIpPort and holds one
// emulator client per table row that has an emulator port. Front workers, one per CPU, serve the
// connections (see TFrontWorker): each cuts its connections' streams into frames by their
// length field, routes each frame to the client of the last row with the frame's unit,
// and relays the answers in the order of the requests. A request that finds no client, no
// emulator or no answer in time gets no answer, and the connection goes on with its next
// request. Every step is logged through "View request" (the line is only formatted while
// it is on): the workers queue the lines for the main thread, in order, and never wait
// for it, so StopDispatcher ends the workers at once and then runs the lines they left.
#include "common/net/ServerTuning.h"
#include "common/net/TrafficCapture.h"
#include "common/runtime/EventLog.h"
#include "common/runtime/MainThread.h"
#include "common/runtime/TrafficFigures.h"
#include "dispatcher/core/DispatcherSettings.h"
#include "dispatcher/core/EmulatorClient.h"
#include "dispatcher/core/FrontServer.h"
#include "dispatcher/core/UnitTable.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class TTlsListener;

class TDispatchFrm {
public:
    /// StopDispatcher's pause after the server is off: rounds of running the main thread's work.
    static constexpr int DrainRounds = 10;

    /// Routes by the units of Table to the ports that Settings give; logs through EventLog.
    TDispatchFrm(
        TMainThread& MainThread, TEventLog& EventLog, const TDispatcherSettings& Settings, const TUnitTable& Table);
    /// Stops the server without running the main thread's work; lines it left are dropped.
    ~TDispatchFrm();
    TDispatchFrm(const TDispatchFrm&) = delete;
    TDispatchFrm& operator=(const TDispatchFrm&) = delete;

    /// The window's caption, translated.
    const std::string& Caption() const { return CaptionText; }

    /// Builds the client list from the table and listens on TcpIpPort, and on the secured
    /// port when the settings ask for it; nothing when the table is closed. Throws
    /// ESocketError when a port cannot be opened, ETlsError for unusable TLS files.
    void StartDispatcher();
    /// Stops listening, ends every front connection and every exchange with an emulator,
    /// lets the main thread's work drain for DrainRounds rounds of DrainRound, and frees
    /// the clients.
    void StopDispatcher();

    /// The last client of the current run serving UnitId, or none (also when stopped).
    TEmulatorClient* FindEmulatorClient(uint8_t UnitId) const;
    /// The clients of the current run; none when stopped.
    const TEmulatorClientList* EmulatorClients() const;

    /// Whether the server listens.
    bool Active() const { return Front != nullptr; }
    /// The masters connected to the front and the requests they sent in this run; none
    /// while stopped (no last master is kept).
    TTrafficFigures Traffic() const;
    /// The port listened on (the system's pick when TcpIpPort is 0).
    uint16_t BoundPort() const { return Port; }
    /// The address listened on ("::" for every address).
    const std::string& BoundAddress() const { return Address; }
    /// The address to listen on from the next start (--bind); empty for every address.
    std::string BindAddress;
    /// The Modbus/TCP Security port listened on; 0 without one.
    uint16_t SecuredPort() const;

    /// Where every front request and answer is recorded while it runs.
    TTrafficCapture& FrontCapture() { return *Capture; }

    /// Length of one round of StopDispatcher's drain (200 ms).
    std::chrono::milliseconds DrainRound { 200 };
    /// Front workers of the next start.
    size_t FrontWorkers = DefaultFrontWorkers();
    /// Connections of each front worker to each emulator, for the next start.
    size_t EmulatorLinks = 1;
    /// How long a front worker keeps looking for more once something happened (next start).
    std::chrono::microseconds BusyPoll { TServerTuning::BusyPollTime };
    /// How long a front connection's begun frame may take to arrive in full (next start).
    std::chrono::milliseconds FrameTimeLimit { DefaultFrameTimeLimit };
    /// Front connections served at once at most, since the start (the settings' cap).
    size_t ConnectionCap() const { return Front ? Front->ConnectionCap() : 0; }
    /// Front connections served now.
    size_t ConnectionCount() const { return Front ? Front->ConnectionCount() : 0; }

    /// A worker for every CPU, up to TServerTuning::MaxFrontWorkers: each worker's link to
    /// an emulator is served by an emulator thread of its own, so masters spread over more
    /// workers are answered in parallel, and a worker that has nothing to do sleeps.
    static size_t DefaultFrontWorkers();

private:
    struct TShared;

    TMainThread& MainThread;
    const TDispatcherSettings& Settings;
    const TUnitTable& Table;
    const std::string CaptionText;
    const std::shared_ptr<TTrafficCapture> Capture = std::make_shared<TTrafficCapture>();
    const std::shared_ptr<TShared> Shared;
    TFrontContext Context; ///< the current run's; the workers read it
    std::unique_ptr<TFrontServer> Front;
    /// The Modbus/TCP Security port while the server runs and the settings ask for it; it
    /// goes before the front it hands connections to.
    std::unique_ptr<TTlsListener> SecuredListener;
    uint16_t Port = 0;
    std::string Address;
};
