#pragma once
// Options of `regsim`: the positional project, instance and port that the dispatcher
// passes, and the options of the headless front end.
#include "common/base/CommandLineParser.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TCommandLine {
    bool Help = false;
    bool Version = false; ///< --version: print the version and end
    bool Headless = false;
    bool ViewRequest = false; ///< --view-request: "View request" on from the start
    bool KeepGateway = false; ///< --keep-gateway: keep the project's GatewayEnabled
    bool Minimized = false; ///< --minimized: the main window starts minimized
    bool ServeAtOnce = false; ///< --serve-at-once: with all three arguments, no 2 s wait
    std::optional<int32_t> Port; ///< --port P: TcpIpPort after the command line is applied
    std::vector<std::string> Positional; ///< PROJECT [INSTANCE [PORT]]; further ones ignored
};

/// Parses argv (without argv[0]); throws ECommandLineError for unknown options and bad values.
TCommandLine ParseCommandLine(const std::vector<std::string>& Args);

/// The usage text printed by --help.
std::string CommandLineUsage();
