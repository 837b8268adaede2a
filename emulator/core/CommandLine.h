#pragma once
// Options of `regsim`: the positional project, instance and port that the dispatcher
// passes, and the options of the headless front end.
#include "common/base/CommandLineParser.h"
#include "common/control/ControlOptions.h"
#include "common/runtime/LogLineFormat.h"
#include "common/serial/ComSettings.h"
#include "common/service/ServiceOptions.h"
#include "emulator/core/DeviceMapOptions.h"
#include "emulator/core/memory/SlaveMemory.h"
#include "emulator/core/project/EmulatorSettings.h"
#include "emulator/core/project/GeneratorDefinition.h"
#include "emulator/learn/LearnOptions.h"
#include "modbus/server/SecuritySection.h"

#include <array>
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
    std::optional<TByteOrder> ByteOrder; ///< --word-order ORDER
    std::optional<std::string> CaptureFile; ///< --capture FILE: capture on, into FILE
    std::optional<uint32_t> CaptureLimitMiB; ///< --capture-limit MIB
    std::optional<int32_t> RtuOverTcpPort; ///< --rtu-over-tcp PORT
    std::array<std::optional<double>, WireFaultCount> WirePercent; ///< --wrong-transaction PERCENT and its kin
    std::optional<uint32_t> PiecePauseMs; ///< --piece-pause MS
};

/// How the emulator is reached beyond Modbus TCP.
struct TTransportOptions {
    bool Udp = false; ///< --udp: Modbus UDP as well
    std::optional<TLineMode> SerialMode; ///< --serial-mode rtu|ascii: the gateway's framing
};

/// Puts the options given into Settings and into the gateway's ComSettings.
void ApplyTransportOptions(const TTransportOptions& Options, TEmulatorSettings& Settings, TComSettings& ComSettings);

/// Puts the options given into Settings and, for the byte order, into Memory.
void ApplySimulationOptions(const TSimulationOptions& Options, TSimulationSettings& Settings, TSlaveMemory& Memory);

/// Puts the generators given into Settings, each replacing one of the same register.
void ApplyGenerateOptions(const std::vector<TGeneratorDefinition>& Generate, TGeneratorSettings& Settings);

struct TCommandLine {
    bool Help = false;
    bool Version = false; ///< --version: print the version and end
    bool Headless = false;
    bool ViewRequest = false; ///< --view-request: "View request" on from the start
    bool KeepGateway = false; ///< --keep-gateway: keep the project's GatewayEnabled
    bool Minimized = false; ///< --minimized: the main window starts minimized
    bool ServeAtOnce = false; ///< --serve-at-once: with all three arguments, no 2 s wait
    std::optional<int32_t> Port; ///< --port P: TcpIpPort after the command line is applied
    std::optional<TFunctionSet> Functions; ///< --functions LIST: the codes answered, as --port
    TSimulationOptions Simulation; ///< applied after the project, as --port
    TTransportOptions Transports; ///< applied after the project, as --port
    TTlsOptions Tls; ///< the --tls-* options, applied after the project
    TDeviceMapOptions DeviceMap; ///< applied after the project, as --port
    TLogStyle Log; ///< --log-format, --timestamps: how the headless emulator prints its log
    TServiceOptions Service; ///< --ready-file, --bind
    TLearnOptions Learn; ///< --learn CAPTURE and its options: learn a project, serve nothing
    TControlOptions Control; ///< --control, --control-token
    /// --generate TABLE:ADDRESS=KIND:PARAMS, in the order given; each replaces the
    /// project's generator of the same register.
    std::vector<TGeneratorDefinition> Generate;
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
