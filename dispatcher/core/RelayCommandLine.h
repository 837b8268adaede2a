#pragma once
// Options of `regrelay`: the headless front end and the project it runs.
#include "common/base/CommandLineParser.h"

#include <string>
#include <vector>

struct TRelayCommandLine {
    bool Help = false;
    bool Version = false; ///< --version: print the version and end
    bool Headless = false;
    bool ViewRequest = false; ///< --view-request: "View request" on from the start
    std::string Project; ///< the dispatcher project to open and run
};

/// Parses argv (without argv[0]); throws ECommandLineError for unknown options and for a
/// headless start without exactly one project.
TRelayCommandLine ParseRelayCommandLine(const std::vector<std::string>& Args);

/// The usage text printed by --help.
std::string RelayCommandLineUsage();
