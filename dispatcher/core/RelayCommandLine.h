#pragma once
// Options of `regrelay`: the headless front end and the project it runs.
#include <stdexcept>
#include <string>
#include <vector>

/// A command line that cannot be understood; what() says why.
class ERelayCommandLineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TRelayCommandLine {
    bool Help = false;
    bool Headless = false;
    bool ViewRequest = false; ///< --view-request: "View request" on from the start
    std::string Project; ///< the dispatcher project to open and run
};

/// Parses argv (without argv[0]); throws ERelayCommandLineError for unknown options and
/// for a headless start without exactly one project.
TRelayCommandLine ParseRelayCommandLine(const std::vector<std::string>& Args);

/// The usage text printed by --help.
std::string RelayCommandLineUsage();
