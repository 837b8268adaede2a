// regrelay: the dispatcher, with its window or, with --headless, without any.
#include "common/base/Translation.h"
#include "common/base/Version.h"
#include "common/headless/SignalWaiter.h"
#include "dispatcher/headless/HeadlessDispatcher.h"
#ifdef REGSIM_GUI
#include "dispatcher/gui/WindowedDispatcher.h"
#endif

#include <cstdio>
#include <exception>
#include <vector>

int main(int argc, char** argv)
{
    // Before any thread starts, so that only the signal waiter takes the close signals. A
    // closed standard output then costs a log line, not the orderly stop of the emulators.
    BlockCloseSignals();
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
    try {
        if (commandLine.Headless)
            return RunHeadless(commandLine);
#ifdef REGSIM_GUI
        return RunWindowed(argc, argv, commandLine);
#else
        std::fprintf(stderr, "regrelay: %s\n", Tr("this build has no windows; run with --headless (see --help)"));
        return 2;
#endif
    } catch (const std::exception& error) {
        std::fprintf(stderr, "regrelay: %s\n", error.what());
        return 1;
    }
}
