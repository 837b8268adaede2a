#pragma once
// The dispatcher's control API: /units lists the rows and their emulators, and
// /units/U/... is forwarded to the control API of unit U's emulator, which the fleet
// starts with a control port of its own (any free one on loopback, and the dispatcher's
// token) and which tells its URL in its output file. The unit table and the fleet are read
// on the main thread; forwarding runs on the API's threads.
#include "common/control/ControlOptions.h"
#include "common/control/ControlServer.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TDispatcher;

/// The URL that the emulator's output in File tells for its control API; none before it
/// has told one.
std::optional<std::string> EmulatorControlUrl(const std::filesystem::path& File);

/// The options that give each emulator a control API, as Options give the dispatcher one.
std::vector<std::string> EmulatorControlOptions(const TControlOptions& Options);

class TRelayControl {
public:
    TRelayControl(TDispatcher& Dispatcher, const TControlEndpoint& Endpoint, std::optional<std::string> Token);
    TRelayControl(const TRelayControl&) = delete;
    TRelayControl& operator=(const TRelayControl&) = delete;

    void Listen() { Server.Listen(); }
    uint16_t Port() const { return Server.Port(); }
    std::string Url() const { return Server.Url(); }

private:
    struct TUnitEmulator;
    std::vector<TUnitEmulator> Units() const;
    void Forward(const httplib::Request& Request, httplib::Response& Response) const;

    TDispatcher& Dispatcher;
    const std::optional<std::string> Token;
    TControlServer Server;
};

/// The control API that Options ask for, listening, its URL printed on standard error,
/// and the emulators' options set to give each one an API of its own; none when Options
/// ask for none. Throws when the token file is refused or it cannot listen.
std::unique_ptr<TRelayControl> StartRelayControl(TDispatcher& Dispatcher, const TControlOptions& Options);
