// regprobe: asks a Modbus TCP slave whether it serves, by reading one of its registers.
#include "common/base/CommandLineParser.h"
#include "common/base/Translation.h"
#include "common/base/Version.h"
#include "deploy/probe/core/ProbeCommandLine.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    // Comes first because the parse errors and the usage text are translated as they are made.
    SetupTranslation("regprobe");
    TProbeCommandLine options;
    try {
        // The environment is read inside the same try, so a bad REGSIM_UNIT or REGSIM_PORT also
        // ends with status 2.
        options = ParseProbeCommandLine(std::vector<std::string>(argv + 1, argv + argc),
            ProbeDefaults(std::getenv("REGSIM_UNIT"), std::getenv("REGSIM_PORT")));
    } catch (const ECommandLineError& e) {
        std::fprintf(stderr, "regprobe: %s\n", e.what());
        return 2;
    }
    if (options.Version) {
        std::puts("regprobe " REGSIM_VERSION);
        return 0;
    }
    if (options.Help) {
        std::fputs(ProbeCommandLineUsage().c_str(), stdout);
        return 0;
    }
    const TProbeTarget& target = options.Target;
    try {
        const uint16_t value = ProbeRegister(target);
        // The exit status alone carries the verdict; --quiet drops the value but leaves errors on
        // standard error.
        if (!options.Quiet)
            std::printf("%u\n", unsigned { value });
        return 0;
    } catch (const std::exception& e) {
        // ProbeRegister puts host and port before its own complaints, so a line may read
        // "regprobe: unit 1, register 0: HOST:502: ...".
        std::fprintf(stderr, "regprobe: %s\n",
            Format(Tr("unit %u, register %u: %s"), unsigned { target.Unit }, unsigned { target.Register }, e.what())
                .c_str());
        return 1;
    }
}
