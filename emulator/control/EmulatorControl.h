#pragma once
// The emulator's control API: its tables, test settings, counters, the masters' writes
// and Run/Stop over HTTP, for a test that drives the emulator beside the master it tests.
// Requests are served on the API's own threads; the tables, the counters and the write
// log are read there directly, while commands and the settings run on the main thread
// (Synchronize). Build it after the emulator and end it only after the main thread takes
// no more work, so that no request waits for a main thread that waits for it.
#include "common/control/ControlOptions.h"
#include "common/control/ControlServer.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

class TEmulator;

class TEmulatorControl {
public:
    TEmulatorControl(TEmulator& Emulator, const TControlEndpoint& Endpoint, std::optional<std::string> Token);
    ~TEmulatorControl();
    TEmulatorControl(const TEmulatorControl&) = delete;
    TEmulatorControl& operator=(const TEmulatorControl&) = delete;

    /// Listens, and tells the emulator its URL for the ready file; throws when it cannot.
    void Listen();
    /// The port it listens on.
    uint16_t Port() const { return Server.Port(); }
    /// "http://HOST:PORT/api/v1".
    std::string Url() const { return Server.Url(); }

private:
    void RouteTables();
    void RouteCommands();
    /// Runs Work on the main thread; throws EControlRequest (503) when it takes no more work.
    void OnMainThread(const std::function<void()>& Work) const;
    nlohmann::json Status() const;

    TEmulator& Emulator;
    TControlServer Server;
    /// Set on the way out: long polls return at once.
    std::atomic<bool> Closing { false };
};

/// The control API that Options ask for, listening, its URL printed on standard error;
/// none when they ask for none. Throws when the token file is refused or it cannot listen.
std::unique_ptr<TEmulatorControl> StartEmulatorControl(TEmulator& Emulator, const TControlOptions& Options);
