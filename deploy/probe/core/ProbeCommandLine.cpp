/*
 * Builds the probe's target in layers: the values built into TProbeTarget, over them the
 * environment's unit and port, over those the command line. ProbeDefaults makes the first two
 * layers, and ParseProbeCommandLine takes its result as the starting point for options and
 * positional arguments. Numbers from either source pass through NumberIn, so a bad variable and a
 * bad option fail with the same ECommandLineError, which names where the value came from.
 */
#include "deploy/probe/core/ProbeCommandLine.h"

#include "common/base/CommandLineParser.h"
#include "common/base/Conversions.h"
#include "common/base/Translation.h"

#include <chrono>
#include <cstdint>

namespace {

// The decimal number Text names, within Low and High; Name says where it came from.
int32_t NumberIn(const std::string& Text, int32_t Low, int32_t High, const std::string& Name)
{
    // Text that is no number and a number out of range end in one message, for example "--unit:
    // '300' is not a number from 0 to 255".
    const auto value = TryDecimal(Text, High);
    if (!value || *value < Low || *value > High)
        throw ECommandLineError(
            Format(Tr("%s: '%s' is not a number from %d to %d"), Name.c_str(), Text.c_str(), Low, High));
    return *value;
}

// Port 0 is refused, and the upper limit keeps the cast from cutting off bits.
uint16_t PortFrom(const std::string& Text, const std::string& Name)
{
    return static_cast<uint16_t>(NumberIn(Text, 1, 65535, Name));
}

uint8_t UnitFrom(const std::string& Text, const std::string& Name)
{
    return static_cast<uint8_t>(NumberIn(Text, 0, 255, Name));
}

} // namespace

// An empty variable counts as unset. A set one is checked here, before the command line is read,
// so a bad value is refused even when an option or PORT would replace it.
TProbeTarget ProbeDefaults(const char* UnitVariable, const char* PortVariable)
{
    TProbeTarget target;
    if (UnitVariable && *UnitVariable)
        target.Unit = UnitFrom(UnitVariable, "REGSIM_UNIT");
    if (PortVariable && *PortVariable)
        target.Port = PortFrom(PortVariable, "REGSIM_PORT");
    return target;
}

TProbeCommandLine ParseProbeCommandLine(const std::vector<std::string>& Args, const TProbeTarget& Defaults)
{
    TProbeCommandLine result;
    // Must come before parsing: the callbacks below overwrite single fields of it, and what they
    // leave alone keeps its default.
    result.Target = Defaults;
    TCommandLineParser parser;
    // Never windowed: a mistyped option must not be taken for a host.
    parser.SetStrict(true);
    parser.HelpAndVersion(result.Help, result.Version);
    parser.Flag("--quiet", [&] { result.Quiet = true; });
    parser.Value("--unit", [&](const std::string& Value) { result.Target.Unit = UnitFrom(Value, "--unit"); });
    parser.Value("--register", [&](const std::string& Value) {
        result.Target.Register = static_cast<uint16_t>(NumberIn(Value, 0, 65535, "--register"));
    });
    parser.Value("--timeout", [&](const std::string& Value) {
        // From one millisecond to ten minutes; zero is refused.
        result.Target.Timeout = std::chrono::milliseconds(NumberIn(Value, 1, 600000, "--timeout"));
    });
    // What is left after the options is told apart by position alone, so a port can be given only
    // after a host.
    const std::vector<std::string> positional = parser.Parse(Args);
    if (positional.size() > 2)
        throw ECommandLineError(Format(Tr("unexpected argument '%s'"), positional[2].c_str()));
    if (!positional.empty())
        result.Target.Host = positional[0];
    if (positional.size() > 1)
        result.Target.Port = PortFrom(positional[1], "PORT");
    return result;
}

std::string ProbeCommandLineUsage()
{
    // The ranges and defaults in this text are written by hand: keep them in step with the limits
    // above and with TProbeTarget.
    return Tr("Usage: regprobe [OPTIONS] [HOST [PORT]]\n"
              "       regprobe -h | --help | -V | --version\n"
              "\n"
              "Asks a Modbus TCP slave whether it serves: reads one holding register and\n"
              "prints its value. Made for the readiness check of a container running regsim.\n"
              "\n"
              "  HOST           name or address of the slave (default 127.0.0.1)\n"
              "  PORT           its Modbus TCP port (default $REGSIM_PORT, else 502)\n"
              "\n"
              "Options:\n"
              "  --unit U       unit id to ask, 0 to 255 (default $REGSIM_UNIT, else 1)\n"
              "  --register N   holding register to read, from 0 (default 0)\n"
              "  --timeout MS   limit for connecting, and again for the answer (default 1000)\n"
              "  --quiet        print nothing when the register was read\n"
              "  -h, --help     show this text\n"
              "  -V, --version  show the version\n"
              "\n"
              "LANGUAGE, LC_ALL, LC_MESSAGES and LANG choose the language.\n"
              "\n"
              "Numbers are decimal; every argument starting with \"-\" is an option.\n"
              "\n"
              "Exit status: 0 when the register was read; 1 when the slave cannot be reached,\n"
              "does not answer in time or gives another answer (an exception, a broken one),\n"
              "said on standard error; 2 for a command line that cannot be understood.\n");
}
