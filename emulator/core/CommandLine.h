#pragma once
// Options of `regsim`: the positional project, instance and port that the dispatcher
// passes, and the options of the headless front end.
#include "common/base/CommandLineParser.h"
#include "common/runtime/LogLineFormat.h"
#include "emulator/core/memory/SlaveMemory.h"
#include "emulator/core/project/EmulatorSettings.h"
#include "emulator/core/project/GeneratorSpec.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

/// Test settings given as options; each one given replaces the project's.
struct TSimulationOptions {
    std::optional<uint32_t> DelayMs; ///< --delay MS
    std::optional<uint32_t> JitterMs; ///< --jitter MS
    std::optional<double> NoAnswerPercent; ///< --no-answer PERCENT
    std::optional<uint8_t> ExceptionCode; ///< --exception CODE
    std::optional<std::vector<uint8_t>> ExceptionFunctions; ///< --exception-functions LIST
    std::optional<std::pair<uint16_t, uint16_t>> ExceptionAddresses; ///< --exception-addresses RANGE
    std::optional<uint32_t> CloseEveryNth; ///< --close-every N
    std::optional<TWordOrder> WordOrder; ///< --word-order low|high
    std::optional<std::string> CaptureFile; ///< --capture FILE: capture on, into FILE
    std::optional<uint32_t> CaptureLimitMiB; ///< --capture-limit MIB
    std::optional<int32_t> RtuOverTcpPort; ///< --rtu-over-tcp PORT
};

/// Puts the options given into Settings and, for the word order, into Memory.
void ApplySimulationOptions(const TSimulationOptions& Options, TSimulationSettings& Settings, TSlaveMemory& Memory);

/// Puts the generators given into Settings, each replacing one of the same register.
void ApplyGenerateOptions(const std::vector<TGeneratorSpec>& Generate, TGeneratorSettings& Settings);

struct TCommandLine {
    bool Help = false;
    bool Version = false; ///< --version: print the version and end
    bool Headless = false;
    bool ViewRequest = false; ///< --view-request: "View request" on from the start
    bool KeepGateway = false; ///< --keep-gateway: keep the project's GatewayEnabled
    bool Minimized = false; ///< --minimized: the main window starts minimized
    bool ServeAtOnce = false; ///< --serve-at-once: with all three arguments, no 2 s wait
    std::optional<int32_t> Port; ///< --port P: TcpIpPort after the command line is applied
    TSimulationOptions Simulation; ///< applied after the project, as --port
    TLogStyle Log; ///< --log-format, --timestamps: how the headless emulator prints its log
    /// --generate TABLE:ADDRESS=KIND:PARAMS, in the order given; each replaces the
    /// project's generator of the same register.
    std::vector<TGeneratorSpec> Generate;
    /// PROJECT [INSTANCE [PORT]]; the window ignores further ones and takes what the
    /// dispatcher's contract takes, the headless emulator only what it serves as asked.
    std::vector<std::string> Positional;
};

/// Parses argv (without argv[0]); throws ECommandLineError for unknown options and bad
/// values. With --headless every argument starting with "-" is an option, and INSTANCE
/// must be 0 to 255 and PORT 0 to 65535 in decimal, at most three arguments.
TCommandLine ParseCommandLine(const std::vector<std::string>& Args);

/// The usage text printed by --help.
std::string CommandLineUsage();
