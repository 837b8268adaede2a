// The emulator without windows: log lines to standard output, errors to standard error,
// the close signals run the close sequence.
#include "emulator/headless/HeadlessEmulator.h"
#include "common/base/Translation.h"
#include "common/headless/HeadlessMainThread.h"
#include "common/headless/SignalWaiter.h"
#include "common/runtime/LogLineFormat.h"
#include "emulator/control/EmulatorControl.h"
#include "emulator/core/Emulator.h"
#include "emulator/core/EmulatorReadiness.h"
#include "emulator/core/generators/GeneratorTables.h"

#include <cstdio>
#include <exception>
#include <thread>

namespace {
using namespace std::chrono_literals;

// Closing stops the server (at most its 5 s wait) and ends the script; should anything
// still hold the program after that, a supervisor must not wait for ever.
void StartCloseWatchdog()
{
    std::thread([] {
        std::this_thread::sleep_for(10s);
        std::fprintf(stderr, "regsim: %s\n", Tr("closing took too long, ending now"));
        std::_Exit(1);
    }).detach();
}

}

int RunHeadless(const TCommandLine& Options)
{
    THeadlessMainThread mainThread;
    TRecentList recentList; // no menu to show it: kept off the user's file
    TEmulator emulator(mainThread, recentList);
    emulator.EventLog.OnEntryAdded = [style = Options.Log](const TLogEntry& entry) { PrintLogEntry(entry, style); };
    emulator.EventLog.SetViewRequest(Options.ViewRequest);

    bool autoStart = false;
    try {
        autoStart = emulator.ApplyCommandLine(Options.Positional, Options.KeepGateway);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "regsim: %s\n", e.what());
        return 1;
    }
    if (emulator.Project.State() == TProjectState::None) {
        // A mistyped path must not serve a blank project in its place.
        if (!Options.Positional.empty()) {
            std::fprintf(
                stderr, "regsim: %s\n", Format(Tr("no project file '%s'"), Options.Positional[0].c_str()).c_str());
            return 1;
        }
        emulator.Project.New();
    }
    if (Options.Port)
        emulator.Settings.TcpIpPort = *Options.Port;
    emulator.BindAddress = Options.Service.BindAddress;
    emulator.Settings.Functions = Options.Functions.value_or(emulator.Settings.Functions);
    ApplySimulationOptions(Options.Simulation, emulator.Settings.Simulation, emulator.Memory);
    ApplyTransportOptions(Options.Transports, emulator.Settings, emulator.Gateway.ComPort().Settings());
    ApplyTlsOptions(Options.Tls, emulator.Settings.Security);
    try {
        ApplyDeviceMapOptions(Options.DeviceMap, emulator.Project, emulator.Tables, emulator.Settings.AccessMap);
    } catch (const ECommandLineError& e) {
        std::fprintf(stderr, "regsim: %s\n", e.what());
        return 2;
    }
    // Made after the emulator, so it ends after the main thread's Shutdown and before the emulator.
    std::unique_ptr<TEmulatorControl> control;
    try {
        // A generator beyond the project's tables would write nothing: told, not served.
        CheckGeneratorsFit(Options.Generate, emulator.Tables);
        control = StartEmulatorControl(emulator, Options.Control);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "regsim: %s\n", e.what());
        return 1;
    }
    ApplyGenerateOptions(Options.Generate, emulator.Settings.Generators);

    // Errors that a command does not handle itself are reported and the program goes on.
    auto command = [&emulator](auto work) {
        return [&emulator, work] {
            try {
                work(emulator);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "regsim: %s\n", e.what());
            }
        };
    };
    int exitCode = 0;
    auto run = [&, press = command([](TEmulator& e) { e.Run(); })] {
        press();
        if (emulator.Exiting())
            return;
        if (emulator.Running()) {
            try {
                AnnounceReady(EmulatorReadiness(emulator), Options.Service.ReadyFile);
                return;
            } catch (const std::exception& e) {
                // Whoever asked for the file waits for it: better to end than to leave them waiting.
                std::fprintf(stderr, "regsim: %s\n", e.what());
                exitCode = 1;
                command([](TEmulator& e) { e.Exit(); })();
                mainThread.Quit();
                return;
            }
        }
        if (!emulator.ServerFailure().empty())
            std::fprintf(stderr, "regsim: %s\n", emulator.ServerFailure().c_str());
        // A gateway relays to whatever holds the port, so it goes on serving its line.
        if (emulator.GatewayServes()) {
            std::fprintf(stderr, "regsim: %s\n", Tr("the server is not running: only the gateway serves"));
            return;
        }
        // Without its port the program serves nothing; whoever started it (the dispatcher,
        // a test bench) must see that rather than a process that looks alive.
        exitCode = 1;
        mainThread.Quit();
    };
    if (autoStart && !Options.ServeAtOnce)
        mainThread.After(TEmulator::CmdLineTimerInterval, run);
    else
        mainThread.Queue(run);

    TSignalWaiter signals(mainThread, [&](int) {
        StartCloseWatchdog();
        AnnounceStopping(Options.Service.ReadyFile);
        command([](TEmulator& e) { e.Exit(); })();
        mainThread.Quit();
    });
    mainThread.Run();
    mainThread.Shutdown();
    return exitCode;
}
