// regrelay: the dispatcher. Only the headless front end exists so far: it opens the
// project given on the command line, runs it, prints every log line, and stops when it
// receives SIGTERM, SIGINT or SIGHUP.
#include "common/HeadlessMainThread.h"
#include "common/RecentList.h"
#include "common/SignalWaiter.h"
#include "common/Translation.h"
#include "dispatcher/core/Dispatcher.h"
#include "dispatcher/core/RelayCommandLine.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

// How long the program waits for its emulators to end after Stop.
constexpr std::chrono::seconds EmulatorExitLimit { 10 };

void PrintLine(const std::string& Line)
{
    std::fputs(Line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int RunHeadless(const TRelayCommandLine& CommandLine)
{
    THeadlessMainThread mainThread;
    TRecentList recentList("Regrelay");
    TDispatcher dispatcher(mainThread, recentList);
    dispatcher.EventLog.OnLineAdded = PrintLine;
    dispatcher.EventLog.SetViewRequest(CommandLine.ViewRequest);

    bool stopRequested = false;
    const auto stop = [&] {
        if (stopRequested)
            return;
        stopRequested = true;
        dispatcher.Fleet.CancelRun();
        if (dispatcher.State() == TDispatcherState::Running)
            dispatcher.StopMenuClick();
        mainThread.Quit();
    };
    TSignalWaiter signals(mainThread, [&](int) { stop(); });

    int exitCode = 0;
    if (!dispatcher.OpenMenuClick(CommandLine.Project)) {
        exitCode = 1;
    } else {
        try {
            dispatcher.RunMenuClick();
            if (dispatcher.State() == TDispatcherState::Running)
                mainThread.Run();
            else
                dispatcher.Fleet.CloseEmulators(); // a stop signal came while they were being started
        } catch (const std::exception& error) {
            // The front port is taken (or the gateway cannot reach it): nothing can be served.
            std::fprintf(stderr, "regrelay: %s\n", error.what());
            stopRequested = true;
            dispatcher.Fleet.StopMenuClick();
            exitCode = 1;
        }
        if (!dispatcher.Fleet.WaitForEmulators(EmulatorExitLimit))
            std::fprintf(stderr, "regrelay: some emulators did not end within %lld s\n",
                static_cast<long long>(EmulatorExitLimit.count()));
    }
    // Connection threads still waiting for the main thread give up from here on.
    mainThread.Shutdown();
    return exitCode;
}

} // namespace

int main(int argc, char** argv)
{
    TRelayCommandLine commandLine;
    try {
        commandLine = ParseRelayCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const ERelayCommandLineError& error) {
        std::fprintf(stderr, "regrelay: %s\n", error.what());
        return 2;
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
        SetupTranslation("regrelay");
        return RunHeadless(commandLine);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "regrelay: %s\n", error.what());
        return 1;
    }
}
