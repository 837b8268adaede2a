#pragma once
// Options of `regrelay`: the front end and the project it opens.
#include "common/base/CommandLineParser.h"
#include "common/control/ControlOptions.h"
#include "common/net/CaptureSettings.h"
#include "common/runtime/LogLineFormat.h"
#include "common/service/ServiceOptions.h"
#include "dispatcher/core/DispatcherSettings.h"
#include "modbus/server/SecuritySection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TRelayCommandLine {
    bool Help = false;
    bool Version = false; ///< --version: print the version and end
    bool Headless = false;
    bool ViewRequest = false; ///< --view-request: "View request" on from the start
    std::string Project; ///< the project to open (and, headless, to run); may be empty with the window
    std::optional<std::string> CaptureFile; ///< --capture FILE: the front port's traffic into FILE
    std::optional<uint32_t> CaptureLimitMiB; ///< --capture-limit MIB
    TLogStyle Log; ///< --log-format, --timestamps: the headless log, its emulators' too
    TServiceOptions Service; ///< --ready-file, --bind (the front port's address)
    TTlsOptions Tls; ///< the --tls-* options of the front's secured port
    std::optional<TUnknownUnitAnswer> UnknownUnits; ///< --unknown-units none|path-unavailable|target-failed
    TControlOptions Control; ///< --control, --control-token: its API, its emulators' too
};

/// Parses argv (without argv[0]); throws ECommandLineError for unknown options, for a
/// headless start without exactly one project and for more than one project. With
/// --headless every argument starting with "-" is an option.
TRelayCommandLine ParseRelayCommandLine(const std::vector<std::string>& Args);

/// Puts --capture and --capture-limit, when given, into Settings.
void ApplyCaptureOptions(const TRelayCommandLine& CommandLine, TCaptureSettings& Settings);

/// Puts the options that replace the project's settings (--tls-*, --unknown-units) into
/// Settings; after the project was opened.
void ApplyProjectOptions(const TRelayCommandLine& CommandLine, TDispatcherSettings& Settings);

/// The options that give the emulators the log style of Style.
std::vector<std::string> EmulatorLogOptions(const TLogStyle& Style);

/// The usage text printed by --help.
std::string RelayCommandLineUsage();
