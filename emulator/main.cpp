// regsim: the Modbus slave emulator, with its windows or, with --headless, without any.
#include "common/base/Translation.h"
#include "common/base/Version.h"
#include "common/headless/SignalWaiter.h"
#include "emulator/core/CommandLine.h"
#include "emulator/headless/HeadlessEmulator.h"
#include "emulator/learn/LearnCommand.h"
#ifdef REGSIM_GUI
#include "emulator/gui/WindowedEmulator.h"
#endif

#include <cstdio>
#include <exception>

// Returns 2 for a bad command line or a windowed start in a build without windows, 1 when running
// the emulator throws, and otherwise 0 or what the chosen mode returns.
int main(int argc, char** argv)
{
    BlockCloseSignals();
    SetupTranslation("regsim");
    TCommandLine options;
    try {
        options = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const ECommandLineError& e) {
        std::fprintf(stderr, "regsim: %s\n", e.what());
        return 2;
    }
    // Checked before Help, so when both are given only the version is printed.
    if (options.Version) {
        std::puts("regsim " REGSIM_VERSION);
        return 0;
    }
    if (options.Help) {
        std::fputs(CommandLineUsage().c_str(), stdout);
        return 0;
    }
    // A capture to learn from takes precedence over the emulator, with or without Headless.
    if (!options.Learn.Capture.empty())
        return RunLearn(options.Learn);
    try {
        if (options.Headless)
            return RunHeadless(options);
#ifdef REGSIM_GUI
        return RunWindowed(argc, argv, options);
#else
        // Reached only when Headless is not set, as the branch above has returned otherwise.
        std::fprintf(stderr, "regsim: %s\n", Tr("this build has no windows; run with --headless (see --help)"));
        return 2;
#endif
    } catch (const std::exception& e) {
        std::fprintf(stderr, "regsim: %s\n", e.what());
        return 1;
    }
}
