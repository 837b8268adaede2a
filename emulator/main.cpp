// regsim: the Modbus slave emulator. Only the headless front end exists so far.
#include "common/base/Translation.h"
#include "common/headless/SignalWaiter.h"
#include "emulator/core/CommandLine.h"
#include "emulator/headless/HeadlessEmulator.h"

#include <cstdio>
#include <exception>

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
    if (options.Help) {
        std::fputs(CommandLineUsage().c_str(), stdout);
        return 0;
    }
    if (!options.Headless) {
        std::fputs("regsim: the window front end is not built yet; run with --headless (see --help)\n", stderr);
        return 2;
    }
    try {
        return RunHeadless(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "regsim: %s\n", e.what());
        return 1;
    }
}
