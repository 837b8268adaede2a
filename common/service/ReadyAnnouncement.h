#pragma once
// What a serving program tells whoever started it: an untranslated line on standard error
// ("regsim: listening on 127.0.0.1:1502") and a JSON object in the ready file (written
// whole or not at all, so a reader never sees half of it) when a ready file was asked for
// or a port was left to the system to pick, and READY=1 with a status line to a service
// manager that waits for one.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

struct TReadiness {
    std::string Program; ///< "regsim" or "regrelay": starts the line
    std::string Address; ///< listened on: "::", "0.0.0.0", "127.0.0.1"
    uint16_t Port = 0;
    std::string ControlUrl; ///< the control API's base URL; empty without one
    nlohmann::json Details = nlohmann::json::object(); ///< further members: "unit", "units"
    bool PortPicked = false; ///< a port was asked for as 0: only the line tells which one
};

/// "ADDR:PORT", an IPv6 address in brackets.
std::string ListenText(const std::string& Address, uint16_t Port);

/// The ready file's object: pid, address, port, control (null without one), then Details.
nlohmann::json ReadyObject(const TReadiness& Readiness);

/// Announces Readiness; ReadyFile empty for none. Throws EFileError when the ready file
/// cannot be written, before the line and the notification go out.
void AnnounceReady(const TReadiness& Readiness, const std::string& ReadyFile);

/// Tells the service manager the program stops and removes the ready file, so that a
/// stale one never names a port no longer served.
void AnnounceStopping(const std::string& ReadyFile);
