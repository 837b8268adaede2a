#include "emulator/core/DeviceMapOptions.h"

#include "common/base/Conversions.h"
#include "common/base/Errors.h"
#include "common/base/Translation.h"
#include "emulator/core/project/DeviceMapSection.h"
#include "emulator/core/project/EmulatorProject.h"

namespace {

const char* OptionName(bool ReadOnly)
{
    return ReadOnly ? "--read-only" : "--gap";
}

[[noreturn]] void ThrowBadValue(const char* Option, const std::string& Value, const std::string& Why)
{
    throw ECommandLineError(
        Format(Tr("option %s: '%s' is not a valid value: %s"), Option, VisibleText(Value).c_str(), Why.c_str()));
}

void DeclareRangeOption(TCommandLineParser& Parser, TDeviceMapOptions& Options, bool ReadOnly)
{
    const char* option = OptionName(ReadOnly);
    Parser.Value(option, [&Options, ReadOnly, option](const std::string& Value) {
        const size_t colon = Value.find(':');
        const auto table = MemoryTableNamed(Value.substr(0, colon));
        if (colon == std::string::npos || !table)
            ThrowBadValue(option, Value, Tr("TABLE:RANGES, TABLE being coils, discrete, input or holding"));
        std::string& ranges = Options.Ranges[{ *table, ReadOnly }];
        const std::string joined = ranges.empty() ? Value.substr(colon + 1) : ranges + "," + Value.substr(colon + 1);
        try {
            ParseAddressRanges(joined);
        } catch (const EConvertError& error) {
            ThrowBadValue(option, Value, error.what());
        }
        ranges = joined;
    });
}

} // namespace

void DeclareDeviceMapOptions(TCommandLineParser& Parser, TDeviceMapOptions& Options)
{
    Parser.Value("--input-registers", [&Options](const std::string& Value) {
        Options.InputRegisters = InputRegisterModeNamed(Value);
        if (!Options.InputRegisters)
            ThrowBadValue("--input-registers", Value, Tr("the modes are zeros, holding and own"));
    });
    Parser.Value("--discrete-inputs", [&Options](const std::string& Value) {
        Options.DiscreteInputs = DiscreteInputModeNamed(Value);
        if (!Options.DiscreteInputs)
            ThrowBadValue("--discrete-inputs", Value, Tr("the modes are coils and own"));
    });
    DeclareRangeOption(Parser, Options, false);
    DeclareRangeOption(Parser, Options, true);
}

std::string DeviceMapUsage()
{
    return Tr("Device model (each replaces the project's; see the manual):\n"
              "  --input-registers MODE      function 4 reads zeros, holding (the holding\n"
              "                              registers) or own (a table of its own)\n"
              "  --discrete-inputs MODE      function 2 reads coils or own (a table of its own)\n"
              "  --gap TABLE:RANGES          addresses that do not exist: a request touching one\n"
              "                              is answered with exception 2 (\"holding:100-199,300\")\n"
              "  --read-only TABLE:RANGES    addresses that masters cannot write (exception 2)\n"
              "  TABLE is coils, discrete, input or holding; addresses count from 0.\n");
}

void ApplyDeviceMapOptions(
    const TDeviceMapOptions& Options, TEmulatorProject& Project, const TSlaveTables& Tables, TModBusAccessMap& Map)
{
    if (Options.InputRegisters || Options.DiscreteInputs)
        Project.SetInputTables(Options.InputRegisters.value_or(Tables.InputRegisters()), Tables.Inputs.NumRegisters(),
            Options.DiscreteInputs.value_or(Tables.DiscreteInputs()), Tables.Inputs.NumBits());
    if (Options.Ranges.empty())
        return;
    TModBusAccessMap map = Map;
    for (const auto& [key, text] : Options.Ranges) {
        TAccessRules& rules = TableRules(map, key.first);
        (key.second ? rules.ReadOnly : rules.Gaps) = ParseAddressRanges(text);
    }
    try {
        CheckAccessMap(map, Tables);
    } catch (const EConvertError& error) {
        throw ECommandLineError(Format(Tr("options --gap and --read-only: %s"), error.what()));
    }
    Map = std::move(map);
}
