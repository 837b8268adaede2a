// The dispatcher without windows: opens the project given on the command line, runs it,
// prints every log line, and stops on SIGTERM, SIGINT or SIGHUP.
#include "dispatcher/headless/HeadlessDispatcher.h"
#include "common/base/Translation.h"
#include "common/files/RecentList.h"
#include "common/headless/HeadlessMainThread.h"
#include "common/headless/SignalWaiter.h"
#include "common/runtime/LogLineFormat.h"
#include "common/service/ReadyAnnouncement.h"
#include "common/service/ServiceNotification.h"
#include "dispatcher/control/RelayControl.h"
#include "dispatcher/core/Dispatcher.h"
#include "dispatcher/headless/RoutingLine.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

namespace {

// How long the program waits for its emulators to end after Stop.
constexpr std::chrono::seconds EmulatorExitLimit { 10 };
// How long readiness waits for the emulators to listen; it is told either way.
constexpr std::chrono::seconds EmulatorListenLimit { 30 };

} // namespace

int RunHeadless(const TRelayCommandLine& CommandLine)
{
    // The emulators it starts are its own business, not the service manager's.
    KeepServiceNotificationsToSelf();
    THeadlessMainThread mainThread;
    TRecentList recentList; // no menu to show it: kept off the user's file
    TDispatcher dispatcher(mainThread, recentList);
    const TLogStyle style = CommandLine.Log;
    // The banner was logged before anyone listened.
    for (const std::string& line : dispatcher.EventLog.Lines())
        PrintLogEntry(line, style);
    dispatcher.EventLog.OnEntryAdded = [style](const TLogEntry& entry) { PrintLogEntry(entry, style); };
    const std::vector<std::string> logOptions = EmulatorLogOptions(style);
    dispatcher.Fleet.EmulatorOptions.insert(
        dispatcher.Fleet.EmulatorOptions.end(), logOptions.begin(), logOptions.end());
    dispatcher.EventLog.SetViewRequest(CommandLine.ViewRequest);
    ApplyCaptureOptions(CommandLine, dispatcher.Settings.Capture);
    dispatcher.Dispatch.BindAddress = CommandLine.Service.BindAddress;

    bool stopRequested = false;
    const auto stop = [&] {
        if (stopRequested)
            return;
        stopRequested = true;
        AnnounceStopping(CommandLine.Service.ReadyFile);
        dispatcher.Fleet.CancelRun();
        if (dispatcher.State() == TDispatcherState::Running)
            dispatcher.Stop();
        mainThread.Quit();
    };
    TSignalWaiter signals(mainThread, [&](int) { stop(); });
    // Made after the dispatcher, so it ends after the main thread's Shutdown and before the dispatcher.
    std::unique_ptr<TRelayControl> control;
    try {
        control = StartRelayControl(dispatcher, CommandLine.Control);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "regrelay: %s\n", error.what());
        return 1;
    }

    int exitCode = 0;
    if (!dispatcher.Open(CommandLine.Project)) {
        // The log line is for the log's readers; whoever started the program reads this.
        std::fprintf(stderr, "regrelay: %s\n",
            Format(Tr("the project '%s' cannot be opened"), CommandLine.Project.c_str()).c_str());
        exitCode = 1;
    } else {
        ApplyProjectOptions(CommandLine, dispatcher.Settings);
        try {
            dispatcher.Run();
            if (dispatcher.State() == TDispatcherState::Running) {
                PrintLogEntry(TLogEntry(RoutingLine(dispatcher.Settings, dispatcher.Table), "routing"), style);
                // Ready means the units answer, not only that the front port takes connections.
                dispatcher.Fleet.WaitUntilListening(EmulatorListenLimit);
                if (!stopRequested)
                    AnnounceReady({ .Program = "regrelay",
                                      .Address = dispatcher.Dispatch.BoundAddress(),
                                      .Port = dispatcher.Dispatch.BoundPort(),
                                      .ControlUrl = control ? control->Url() : std::string(),
                                      .Details = { { "units", RoutesObject(dispatcher.Settings, dispatcher.Table) } },
                                      .PortPicked = dispatcher.Settings.TcpIpPort == 0 },
                        CommandLine.Service.ReadyFile);
                mainThread.Run();
            } else
                dispatcher.Fleet.CloseEmulators(); // a stop signal came while they were being started
        } catch (const std::exception& error) {
            // The front port is taken (or the gateway cannot reach it): nothing can be served.
            std::fprintf(stderr, "regrelay: %s\n", error.what());
            stopRequested = true;
            dispatcher.Fleet.Stop();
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
