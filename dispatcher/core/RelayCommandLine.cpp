#include "dispatcher/core/RelayCommandLine.h"

TRelayCommandLine ParseRelayCommandLine(const std::vector<std::string>& Args)
{
    TRelayCommandLine result;
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (const std::string& arg : Args) {
        if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0)
            positional.push_back(arg);
        else if (arg == "--")
            optionsEnded = true;
        else if (arg == "--help")
            result.Help = true;
        else if (arg == "--headless")
            result.Headless = true;
        else if (arg == "--view-request")
            result.ViewRequest = true;
        else
            throw ERelayCommandLineError("unknown option '" + arg + "' (see --help)");
    }
    if (result.Help || !result.Headless)
        return result;
    if (positional.size() != 1)
        throw ERelayCommandLineError("the headless dispatcher runs exactly one project (see --help)");
    result.Project = positional.front();
    return result;
}

std::string RelayCommandLineUsage()
{
    return "Usage: regrelay --headless [--view-request] PROJECT.RRLY\n"
           "\n"
           "Starts one emulator (regsim, beside this program) per row of the project's unit\n"
           "table and routes every Modbus TCP request on the project's front port to the\n"
           "emulator of the request's unit.\n"
           "\n"
           "Options:\n"
           "  --headless       run without windows: log lines go to standard output\n"
           "  --view-request   log every step of every request (\"View request\")\n"
           "  --help           show this text\n"
           "\n"
           "Each emulator's output goes to emulator-PORT.log in $XDG_STATE_HOME/regrelay\n"
           "(else ~/.local/state/regrelay). SIGTERM, SIGINT and SIGHUP stop the emulators\n"
           "and end the program.\n";
}
