// regrelay: the dispatcher. Only the headless front end exists so far: it opens the
// project given on the command line, runs it, prints every log line, and stops when it
// receives SIGTERM, SIGINT or SIGHUP.
#include "common/base/Translation.h"
#include "common/base/Version.h"
#include "common/headless/SignalWaiter.h"
#include "dispatcher/headless/HeadlessDispatcher.h"

#include <cstdio>
#include <exception>
#include <vector>

int main(int argc, char** argv)
{
    SetupTranslation("regrelay");
    TRelayCommandLine commandLine;
    try {
        commandLine = ParseRelayCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const ECommandLineError& error) {
        std::fprintf(stderr, "regrelay: %s\n", error.what());
        return 2;
    }
    if (commandLine.Version) {
        std::puts("regrelay " REGSIM_VERSION);
        return 0;
    }
    if (commandLine.Help) {
        std::fputs(RelayCommandLineUsage().c_str(), stdout);
        return 0;
    }
    if (!commandLine.Headless) {
        std::fputs("regrelay: the window front end is not built yet; use --headless (see --help)\n", stderr);
        return 2;
    }
    // Before any thread starts, so that only the signal waiter takes the close signals. A
    // closed standard output then costs a log line, not the orderly stop of the emulators.
    BlockCloseSignals();
    try {
        return RunHeadless(commandLine);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "regrelay: %s\n", error.what());
        return 1;
    }
}
