#pragma once
// Options of `regprobe`: where the emulator is and which register to read. The unit and
// the port default to REGSIM_UNIT and REGSIM_PORT, the variables the container image
// starts its emulator with, so that `regprobe` alone checks the emulator beside it.
#include "deploy/probe/core/RegisterProbe.h"

#include <string>
#include <vector>

struct TProbeCommandLine {
    bool Help = false;
    bool Version = false;
    bool Quiet = false; ///< --quiet: no value on standard output
    TProbeTarget Target;
};

/// The defaults of the environment: REGSIM_UNIT and REGSIM_PORT when set (null: unset).
/// Throws ECommandLineError for a value that is not a unit or a port.
TProbeTarget ProbeDefaults(const char* UnitVariable, const char* PortVariable);

/// Parses argv (without argv[0]) over Defaults: [OPTIONS] [HOST [PORT]]. Throws
/// ECommandLineError for unknown options, bad values and extra arguments.
TProbeCommandLine ParseProbeCommandLine(const std::vector<std::string>& Args, const TProbeTarget& Defaults);

/// The usage text printed by --help.
std::string ProbeCommandLineUsage();
