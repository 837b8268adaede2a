#include "emulator/core/CommandLine.h"

#include "common/base/Conversions.h"
#include "common/base/Errors.h"
#include "common/base/Translation.h"
#include "emulator/core/generators/GeneratorTables.h"
#include "emulator/core/project/SimulationSection.h"

#include <functional>

namespace {

// Declares a test option whose value Read turns into what it stores; a value it refuses
// is a command-line error naming the option.
template <class TValue>
void SimulationOption(TCommandLineParser& Parser, const char* Name, std::optional<TValue>& Target,
    std::function<TValue(const std::string&)> Read)
{
    Parser.Value(Name, [=, &Target](const std::string& Value) {
        try {
            Target = Read(Value);
        } catch (const EConvertError&) {
            throw ECommandLineError(
                Format(Tr("option %s: '%s' is not a valid value"), Name, VisibleText(Value).c_str()));
        }
    });
}

// A whole number from Min to Max.
std::function<uint32_t(const std::string&)> NumberIn(int32_t Min, int32_t Max)
{
    return [=](const std::string& Text) {
        const int32_t value = StrToInt(Text);
        if (value < Min || value > Max)
            throw EConvertError(Text);
        return static_cast<uint32_t>(value);
    };
}

void DeclareSimulationOptions(TCommandLineParser& Parser, TSimulationOptions& Options)
{
    SimulationOption(Parser, "--delay", Options.DelayMs, NumberIn(0, INT32_MAX));
    SimulationOption(Parser, "--jitter", Options.JitterMs, NumberIn(0, INT32_MAX));
    SimulationOption<double>(Parser, "--no-answer", Options.NoAnswerPercent, ParsePercent);
    SimulationOption<uint8_t>(Parser, "--exception", Options.ExceptionCode, [](const std::string& Text) {
        const int32_t code = StrToInt(Text);
        if (code == 0 || !IsFaultExceptionCode(code))
            throw EConvertError(Text);
        return static_cast<uint8_t>(code);
    });
    SimulationOption<std::vector<uint8_t>>(
        Parser, "--exception-functions", Options.ExceptionFunctions, ParseFunctionList);
    SimulationOption<std::pair<uint16_t, uint16_t>>(
        Parser, "--exception-addresses", Options.ExceptionAddresses, ParseAddressRange);
    SimulationOption(Parser, "--close-every", Options.CloseEveryNth, NumberIn(0, INT32_MAX));
    SimulationOption<TWordOrder>(Parser, "--word-order", Options.WordOrder, ParseWordOrder);
    SimulationOption<std::string>(Parser, "--capture", Options.CaptureFile, [](const std::string& Text) {
        if (Text.empty())
            throw EConvertError(Text);
        return Text;
    });
    SimulationOption(
        Parser, "--capture-limit", Options.CaptureLimitMiB, NumberIn(MinCaptureLimitMiB, MaxCaptureLimitMiB));
    SimulationOption<int32_t>(Parser, "--rtu-over-tcp", Options.RtuOverTcpPort,
        [](const std::string& Text) { return static_cast<int32_t>(NumberIn(0, 65535)(Text)); });
}

void CheckHeadlessArguments(const std::vector<std::string>& Positional)
{
    if (Positional.size() > 3)
        throw ECommandLineError(Format(Tr("unexpected argument '%s' (see --help)"), Positional[3].c_str()));
    if (Positional.size() > 1 && !TryDecimal(Positional[1], 255))
        throw ECommandLineError(Format(Tr("INSTANCE '%s' is not a unit number (0 to 255)"), Positional[1].c_str()));
    if (Positional.size() > 2 && !TryDecimal(Positional[2], 65535))
        throw ECommandLineError(Format(Tr("PORT '%s' is not a port number (0 to 65535)"), Positional[2].c_str()));
}

} // namespace

void ApplySimulationOptions(const TSimulationOptions& Options, TSimulationSettings& Settings, TSlaveMemory& Memory)
{
    TResponseFaults& faults = Settings.Faults;
    faults.DelayMs = Options.DelayMs.value_or(faults.DelayMs);
    faults.JitterMs = Options.JitterMs.value_or(faults.JitterMs);
    faults.NoAnswerPercent = Options.NoAnswerPercent.value_or(faults.NoAnswerPercent);
    faults.ExceptionCode = Options.ExceptionCode.value_or(faults.ExceptionCode);
    faults.ExceptionFunctions = Options.ExceptionFunctions.value_or(faults.ExceptionFunctions);
    if (Options.ExceptionAddresses)
        std::tie(faults.ExceptionFirstAddress, faults.ExceptionLastAddress) = *Options.ExceptionAddresses;
    faults.CloseEveryNth = Options.CloseEveryNth.value_or(faults.CloseEveryNth);
    if (Options.WordOrder)
        Memory.SetWordOrder(*Options.WordOrder);
    if (Options.CaptureFile) {
        Settings.Capture.File = *Options.CaptureFile;
        Settings.Capture.Enabled = true;
    }
    Settings.Capture.FileLimitMiB = Options.CaptureLimitMiB.value_or(Settings.Capture.FileLimitMiB);
    Settings.RtuOverTcpPort = Options.RtuOverTcpPort.value_or(Settings.RtuOverTcpPort);
}

void ApplyGenerateOptions(const std::vector<TGeneratorSpec>& Generate, TGeneratorSettings& Settings)
{
    for (const TGeneratorSpec& spec : Generate)
        SetGenerator(Settings, spec);
}

TCommandLine ParseCommandLine(const std::vector<std::string>& Args)
{
    TCommandLine result;
    TCommandLineParser parser;
    parser.SetStrict(OptionGiven(Args, "--headless"));
    parser.HelpAndVersion(result.Help, result.Version);
    parser.Flag("--headless", [&] { result.Headless = true; });
    parser.Flag("--view-request", [&] { result.ViewRequest = true; });
    parser.Flag("--keep-gateway", [&] { result.KeepGateway = true; });
    parser.Flag("--minimized", [&] { result.Minimized = true; });
    parser.Flag("--serve-at-once", [&] { result.ServeAtOnce = true; });
    parser.Value("--port", [&](const std::string& Value) {
        const auto port = TryStrToInt(Value);
        if (!port || *port < 0 || *port > 65535)
            throw ECommandLineError(Format(Tr("option --port: '%s' is not a port number (0 to 65535)"), Value.c_str()));
        result.Port = *port;
    });
    DeclareSimulationOptions(parser, result.Simulation);
    parser.Value("--generate", [&](const std::string& Value) {
        try {
            const TGeneratorSpec spec = ParseGeneratorOption(Value);
            CheckGeneratorTable(spec.Table);
            if (spec.Kind == TGeneratorKind::Copy)
                CheckGeneratorTable(spec.Params.SourceTable);
            result.Generate.push_back(spec);
        } catch (const std::exception& error) {
            throw ECommandLineError(Format(Tr("option --generate: %s"), error.what()));
        }
    });
    DeclareLogOptions(parser, result.Log);
    result.Positional = parser.Parse(Args);
    if (result.Headless && !result.Help && !result.Version)
        CheckHeadlessArguments(result.Positional);
    return result;
}

namespace {

// Its own text beside the rest of the usage, so it is translated on its own.
const char* GenerateUsage()
{
    return Tr("\n"
              "Values that move (repeatable; each replaces the project's generator there):\n"
              "  --generate TABLE:ADDRESS=KIND:PARAMS\n"
              "      TABLE holding or coils, ADDRESS from 0; KIND and its PARAMS (defaults):\n"
              "      constant:value=0  counter:from=0,step=1,limit=65535,period=1s\n"
              "      ramp:from=0,to=100,period=10s,shape=saw|triangle\n"
              "      sine:offset=0,amplitude=1,period=10s,phase=0 (degrees)\n"
              "      square:low=0,high=1,period=1s,duty=50  toggle:period=1s,duty=50\n"
              "      random:min=0,max=100,step=0 (above 0: a random walk)\n"
              "      timestamp  uptime  copy:source=TABLE:ADDRESS,scale=1,offset=0\n"
              "      replay:loop=off (the samples of the project's .RSIM-V file)\n"
              "      and for registers type=uint16|int16|uint32|int32|uint64|int64|float32|float64,\n"
              "      e.g. holding:4=sine:offset=50,amplitude=10,period=60s,type=float32\n");
}

} // namespace

std::string CommandLineUsage()
{
    return Tr("Usage: regsim [--headless] [OPTIONS] [PROJECT [INSTANCE [PORT]]]\n"
              "       regsim -h | --help | -V | --version\n"
              "\n"
              "Emulates the memory of one Modbus slave and serves it over Modbus TCP.\n"
              "\n"
              "  PROJECT   emulator project (.RSIM) to open; its serial gateway is switched off\n"
              "  INSTANCE  instance number: the slave address (unit id) to answer to\n"
              "  PORT      Modbus TCP port; with all three the emulator starts serving after 2 s\n"
              "\n"
              "The emulator opens its window; a project alone is opened and waits for Run.\n"
              "Without all three arguments the headless emulator starts serving at once; without a\n"
              "project it serves a new one (1000 registers, 500 bits, port 502). It is strict: a\n"
              "PROJECT that cannot be opened ends it (exit status 1), INSTANCE must be 0 to 255 and\n"
              "PORT 0 to 65535 in decimal, and every argument starting with \"-\" is an option\n"
              "(put \"--\" before a project whose name starts with one).\n"
              "\n"
              "Options:\n"
              "  --headless       run without windows: log lines go to standard output\n"
              "  --view-request   log one line per Modbus request (\"View request\")\n"
              "  --keep-gateway   keep the project's serial gateway setting\n"
              "  --port P         serve on port P, whatever the project or PORT says\n"
              "  --minimized      show the main window minimized\n"
              "  --serve-at-once  with all three arguments, start serving without the 2 s wait\n"
              "  --log-format text|json  headless log lines as text (the default) or as JSON\n"
              "                   objects: time, level, event, message, and for requests master,\n"
              "                   function, start, count and exception\n"
              "  --timestamps     start each headless text line with its time (UTC)\n"
              "  -h, --help       show this text\n"
              "  -V, --version    show the version\n"
              "\n"
              "Test settings (each replaces the project's; see the manual):\n"
              "  --delay MS                  wait MS milliseconds before each answer\n"
              "  --jitter MS                 and a random 0 to MS milliseconds more\n"
              "  --no-answer PERCENT         leave that share of the requests unanswered\n"
              "  --exception CODE            answer exception CODE (1 to 4, 6: busy) instead\n"
              "  --exception-functions LIST  only to these function codes (\"3,16\"; all)\n"
              "  --exception-addresses RANGE only to requests reaching these addresses (\"100-199\")\n"
              "  --close-every N             close each connection after its N-th request\n"
              "  --word-order low|high       register order of the DWord and Float views\n"
              "  --capture FILE              record the Modbus TCP traffic into the pcap FILE\n"
              "  --capture-limit MIB         rename FILE to FILE.1 at this size (64)\n"
              "  --rtu-over-tcp PORT         take RTU frames on TCP port PORT as well\n"

              "\n"
              "The window placement goes to Regsim.ini (Regsim-INSTANCE.ini) beside the program,\n"
              "or in $XDG_CONFIG_HOME (else ~/.config) when that folder is not writable; the\n"
              "window's recent projects to $XDG_CONFIG_HOME/regsim/recent.ini (the headless\n"
              "emulator keeps no such list). LANGUAGE, LC_ALL, LC_MESSAGES and LANG choose the\n"
              "language.\n"
              "\n"
              "SIGTERM, SIGINT and SIGHUP stop the emulator and end the program.\n"
              "Exit status: 0 after a close signal; 1 when the project cannot be opened, the port\n"
              "cannot be listened on or there is no display; 2 for a command line that cannot be\n"
              "understood (an unknown option, a bad INSTANCE or PORT).\n")
        + std::string(GenerateUsage());
}
