#pragma once
// The device model's options: --input-registers MODE and --discrete-inputs MODE replace the
// project's modes; --gap TABLE:RANGES and --read-only TABLE:RANGES replace that table's
// gaps or read-only ranges (given again for the same table, the ranges add up).
#include "common/base/CommandLineParser.h"
#include "emulator/core/memory/InputTables.h"

#include <map>
#include <optional>
#include <string>
#include <utility>

class TEmulatorProject;
struct TModBusAccessMap;

struct TDeviceMapOptions {
    std::optional<TInputRegisterMode> InputRegisters; ///< --input-registers zeros|holding|own
    std::optional<TDiscreteInputMode> DiscreteInputs; ///< --discrete-inputs coils|own
    /// The ranges given per table, gaps (false) or read-only (true), as joined texts.
    std::map<std::pair<TMemoryTable, bool>, std::string> Ranges;
};

/// Declares the four options; a bad mode, table name or range is a command-line error.
void DeclareDeviceMapOptions(TCommandLineParser& Parser, TDeviceMapOptions& Options);

/// The options' part of --help, translated.
std::string DeviceMapUsage();

/// Applies the options after the project is open. Throws ECommandLineError naming the
/// option when the ranges do not fit the tables (past a table's end, a gap over a
/// read-only range); the access map then stays as it was.
void ApplyDeviceMapOptions(
    const TDeviceMapOptions& Options, TEmulatorProject& Project, const TSlaveTables& Tables, TModBusAccessMap& Map);
