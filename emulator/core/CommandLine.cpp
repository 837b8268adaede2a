/*
 * Turns the emulator's arguments into a TCommandLine and lays the given options over the settings
 * of a project. ParseCommandLine first declares every option with a handler that writes into the
 * result, then runs the parser, and last checks the rules that span several options. Most settings
 * are stored as optionals, so that the Apply functions, called later with the project's settings,
 * can tell an option left out from one given as 0. Values that cannot be read end as
 * ECommandLineError naming the option. CommandLineUsage holds the matching help text.
 */
#include "emulator/core/CommandLine.h"

#include "common/base/Conversions.h"
#include "common/base/Errors.h"
#include "common/base/Translation.h"
#include "emulator/core/project/ServedFunctions.h"
#include "emulator/core/project/SimulationSection.h"

#include <functional>

namespace {

// Declares a test option whose value Read turns into what it stores; a value it refuses
// is a command-line error naming the option.
template <class TValue>
void SimulationOption(TCommandLineParser& Parser, const char* Name, std::optional<TValue>& Target,
    std::function<TValue(const std::string&)> Read)
{
    // The handler runs during Parse, after this function has returned. It therefore copies Read
    // and the pointer Name, while Target stays a reference: the options object must outlive the
    // parsing, and Name must point to text that does too, such as a literal.
    Parser.Value(Name, [=, &Target](const std::string& Value) {
        try {
            Target = Read(Value);
        } catch (const EConvertError&) {
            // Read reports a bad value as EConvertError without knowing which option it serves;
            // the name is added here. Other exceptions pass through unchanged.
            throw ECommandLineError(
                Format(Tr("option %s: '%s' is not a valid value"), Name, VisibleText(Value).c_str()));
        }
    });
}

// A whole number from Min to Max.
std::function<uint32_t(const std::string&)> NumberIn(int32_t Min, int32_t Max)
{
    // Captures the limits by value, because the returned function is called long after NumberIn
    // has ended.
    return [=](const std::string& Text) {
        const int32_t value = StrToInt(Text);
        // Both limits are included. Min must not be negative, or the cast below would turn an
        // accepted negative number into a huge one.
        if (value < Min || value > Max)
            throw EConvertError(Text);
        return static_cast<uint32_t>(value);
    };
}

void DeclareSimulationOptions(TCommandLineParser& Parser, TSimulationOptions& Options)
{
    // Zero is a valid value and differs from leaving the option out: --delay 0 stores 0 and so
    // removes a delay set in the project.
    SimulationOption(Parser, "--delay", Options.DelayMs, NumberIn(0, INT32_MAX));
    SimulationOption(Parser, "--jitter", Options.JitterMs, NumberIn(0, INT32_MAX));
    // The type is spelled out where Read is a plain function or a lambda, since the compiler
    // cannot deduce TValue from those. NumberIn already returns a std::function, so its calls do
    // without.
    SimulationOption<double>(Parser, "--no-answer", Options.NoAnswerPercent, ParsePercent);
    SimulationOption<uint8_t>(Parser, "--exception", Options.ExceptionCode, [](const std::string& Text) {
        const int32_t code = StrToInt(Text);
        // Zero is refused on its own account: the option asks for an exception to be answered, and
        // leaving it out keeps the project's setting. The cast below is reached only by codes that
        // passed.
        if (code == 0 || !IsFaultExceptionCode(code))
            throw EConvertError(Text);
        return static_cast<uint8_t>(code);
    });
    SimulationOption<std::vector<uint8_t>>(
        Parser, "--exception-functions", Options.ExceptionFunctions, ParseFunctionList);
    SimulationOption<std::pair<uint16_t, uint16_t>>(
        Parser, "--exception-addresses", Options.ExceptionAddresses, ParseAddressRange);
    SimulationOption(Parser, "--close-every", Options.CloseEveryNth, NumberIn(0, INT32_MAX));
    SimulationOption<TByteOrder>(Parser, "--word-order", Options.ByteOrder, ParseByteOrder);
    SimulationOption<std::string>(Parser, "--capture", Options.CaptureFile, [](const std::string& Text) {
        // ApplySimulationOptions switches the capture on whenever a file name was given, so an
        // empty name must not get that far.
        if (Text.empty())
            throw EConvertError(Text);
        return Text;
    });
    SimulationOption(
        Parser, "--capture-limit", Options.CaptureLimitMiB, NumberIn(MinCaptureLimitMiB, MaxCaptureLimitMiB));
    // The port is kept as int32_t while NumberIn yields uint32_t, hence the wrapper. With a limit
    // of 65535 the cast cannot change the number.
    SimulationOption<int32_t>(Parser, "--rtu-over-tcp", Options.RtuOverTcpPort,
        [](const std::string& Text) { return static_cast<int32_t>(NumberIn(0, 65535)(Text)); });
    // Each percentage goes to the slot numbered by its fault. ApplySimulationOptions copies slot i
    // to slot i of the project's faults, so both arrays must use this numbering.
    for (const TWireFaultName& name : WireFaultNames)
        SimulationOption<double>(
            Parser, name.Option, Options.WirePercent[static_cast<size_t>(name.Fault)], ParsePercent);
    SimulationOption(Parser, "--piece-pause", Options.PiecePauseMs, NumberIn(0, INT32_MAX));
}

void DeclareTransportOptions(TCommandLineParser& Parser, TTransportOptions& Options)
{
    // The flag can only switch UDP on; without it the value stays false and the project decides.
    Parser.Flag("--udp", [&] { Options.Udp = true; });
    SimulationOption<TLineMode>(Parser, "--serial-mode", Options.SerialMode, [](const std::string& Text) {
        const auto mode = LineModeNamed(Text);
        // LineModeNamed answers an unknown name with an empty result. Throwing EConvertError hands
        // it to SimulationOption, which words the error like that of its other options.
        if (!mode)
            throw EConvertError(Text);
        return *mode;
    });
}

// Positional holds PROJECT, INSTANCE and PORT in this order, each needing the ones before it. The
// checks only refuse bad text; the numbers they read are dropped, and Positional keeps the
// strings.
void CheckHeadlessArguments(const std::vector<std::string>& Positional)
{
    // Index 3 is the first argument too many. It is reported before the others are looked at, so a
    // fourth argument hides a bad INSTANCE.
    if (Positional.size() > 3)
        throw ECommandLineError(Format(Tr("unexpected argument '%s' (see --help)"), Positional[3].c_str()));
    if (Positional.size() > 1 && !TryDecimal(Positional[1], 255))
        throw ECommandLineError(Format(Tr("INSTANCE '%s' is not a unit number (0 to 255)"), Positional[1].c_str()));
    if (Positional.size() > 2 && !TryDecimal(Positional[2], 65535))
        throw ECommandLineError(Format(Tr("PORT '%s' is not a port number (0 to 65535)"), Positional[2].c_str()));
}

// --learn and its options; --port, which the server shares, takes "any" here.
void DeclareLearnOptions(TCommandLineParser& Parser, TLearnOptions& Options)
{
    // These handlers hold a reference to Options, which must still exist when Parse runs them.
    // They store what they get; whether the options go together is checked afterwards in
    // CheckLearnOptions, because they may come in any order.
    Parser.Value("--learn", [&](const std::string& Value) { Options.Capture = Value; });
    Parser.Value("--output", [&](const std::string& Value) { Options.Output = Value; });
    Parser.Value("--unit", [&](const std::string& Value) {
        const auto unit = TryDecimal(Value, 255);
        if (!unit)
            throw ECommandLineError(Format(Tr("option --unit: '%s' is not a unit number (0 to 255)"), Value.c_str()));
        // TryDecimal was given 255 as its limit, so the cast keeps the number. Unit stays empty
        // without the option, which is how unit 0 differs from no unit at all.
        Options.Unit = static_cast<uint8_t>(*unit);
    });
    Parser.Flag("--replay", [&] { Options.Replay = true; });
}

void CheckLearnOptions(const TLearnOptions& Options, const std::vector<std::string>& Positional)
{
    // An empty Capture means that nothing is to be learned. The options that serve only learning
    // are then errors, so that a forgotten --learn does not start a server instead. A lone --port
    // is accepted, since the server uses it as well.
    if (Options.Capture.empty()) {
        if (Options.Unit || !Options.Output.empty() || Options.Replay)
            throw ECommandLineError(Tr("--unit, --output and --replay go with --learn CAPTURE"));
        return;
    }
    if (Options.Output.empty())
        throw ECommandLineError(Tr("--learn needs --output PROJECT.RSIM"));
    // Learning names its files through options alone, so even a single PROJECT argument is
    // refused.
    if (!Positional.empty())
        throw ECommandLineError(Format(Tr("unexpected argument '%s' (see --help)"), Positional[0].c_str()));
}

} // namespace

// Changes only what was given: with a project delay of 50 ms, --delay 200 makes it 200, and
// without the option value_or returns the 50 it was passed. Settings and Memory must already hold
// the project's values, because loading them afterwards would overwrite the options.
void ApplySimulationOptions(const TSimulationOptions& Options, TSimulationSettings& Settings, TSlaveMemory& Memory)
{
    TResponseFaults& faults = Settings.Faults;
    faults.DelayMs = Options.DelayMs.value_or(faults.DelayMs);
    faults.JitterMs = Options.JitterMs.value_or(faults.JitterMs);
    faults.NoAnswerPercent = Options.NoAnswerPercent.value_or(faults.NoAnswerPercent);
    faults.ExceptionCode = Options.ExceptionCode.value_or(faults.ExceptionCode);
    faults.ExceptionFunctions = Options.ExceptionFunctions.value_or(faults.ExceptionFunctions);
    // First and last address come as one pair and are replaced together, so a range never mixes an
    // end from the project with one from the command line.
    if (Options.ExceptionAddresses)
        std::tie(faults.ExceptionFirstAddress, faults.ExceptionLastAddress) = *Options.ExceptionAddresses;
    faults.CloseEveryNth = Options.CloseEveryNth.value_or(faults.CloseEveryNth);
    // The byte order belongs to the slave's memory and not to the simulation settings, which is
    // why this function needs Memory.
    if (Options.ByteOrder)
        Memory.SetByteOrder(*Options.ByteOrder);
    // Naming a file also enables the capture, even where the project has it switched off. The size
    // limit below does not: --capture-limit alone changes the limit and leaves Enabled as the
    // project set it.
    if (Options.CaptureFile) {
        Settings.Capture.File = *Options.CaptureFile;
        Settings.Capture.Enabled = true;
    }
    Settings.Capture.FileLimitMiB = Options.CaptureLimitMiB.value_or(Settings.Capture.FileLimitMiB);
    Settings.RtuOverTcpPort = Options.RtuOverTcpPort.value_or(Settings.RtuOverTcpPort);
    for (size_t i = 0; i < WireFaultCount; ++i)
        faults.WirePercent[i] = Options.WirePercent[i].value_or(faults.WirePercent[i]);
    faults.PiecePauseMs = Options.PiecePauseMs.value_or(faults.PiecePauseMs);
}

void ApplyTransportOptions(const TTransportOptions& Options, TEmulatorSettings& Settings, TComSettings& ComSettings)
{
    // Either side is enough: a project that serves UDP keeps doing so without --udp.
    Settings.UdpEnabled = Settings.UdpEnabled || Options.Udp;
    ComSettings.Mode = Options.SerialMode.value_or(ComSettings.Mode);
}

void ApplyGenerateOptions(const std::vector<TGeneratorDefinition>& Generate, TGeneratorSettings& Settings)
{
    // Definitions are set in the order of the command line, so of two for the same address the
    // later one is set last.
    for (const TGeneratorDefinition& definition : Generate)
        SetGenerator(Settings, definition);
}

TCommandLine ParseCommandLine(const std::vector<std::string>& Args)
{
    TCommandLine result;
    TCommandLineParser parser;
    // Whether parsing is strict must be settled before Parse starts, but the --headless handler
    // below runs only during it. The arguments are therefore searched in advance.
    parser.SetStrict(OptionGiven(Args, "--headless"));
    parser.HelpAndVersion(result.Help, result.Version);
    parser.Flag("--headless", [&] { result.Headless = true; });
    parser.Flag("--view-request", [&] { result.ViewRequest = true; });
    parser.Flag("--keep-gateway", [&] { result.KeepGateway = true; });
    parser.Flag("--minimized", [&] { result.Minimized = true; });
    parser.Flag("--serve-at-once", [&] { result.ServeAtOnce = true; });
    // Also looked up in advance, because --port may stand before --learn and its handler has to
    // know whether "any" is allowed.
    const bool learning = OptionGiven(Args, "--learn");
    parser.Value("--port", [&](const std::string& Value) {
        // An empty DevicePort stands for every port. Without --learn the word falls through to the
        // number check and is refused, since a server needs one definite port.
        if (learning && Value == "any") {
            result.Learn.DevicePort.reset();
            return;
        }
        const auto port = TryStrToInt(Value);
        // The range is checked on the signed number, before the cast for DevicePort: 65538 would
        // otherwise end up as port 2.
        if (!port || *port < 0 || *port > 65535)
            throw ECommandLineError(Format(Tr("option --port: '%s' is not a port number (0 to 65535)"), Value.c_str()));
        // One option feeds both uses: Port for serving, DevicePort for finding the device in a
        // capture.
        result.Port = *port;
        result.Learn.DevicePort = static_cast<uint16_t>(*port);
    });
    // Stored like the test settings for the sake of the same error text, but kept outside
    // Simulation: none of the Apply functions here passes it on.
    SimulationOption<TFunctionSet>(parser, "--functions", result.Functions, ParseFunctionSet);
    DeclareSimulationOptions(parser, result.Simulation);
    DeclareTransportOptions(parser, result.Transports);
    DeclareTlsOptions(parser, result.Tls);
    DeclareDeviceMapOptions(parser, result.DeviceMap);
    parser.Value("--generate", [&](const std::string& Value) {
        try {
            // Appends instead of replacing, so the option may be repeated and its order is kept
            // for ApplyGenerateOptions.
            result.Generate.push_back(ParseGeneratorOption(Value));
        } catch (const std::exception& error) {
            // Keeps the text of the parser's own error, which can say what is wrong within
            // TABLE:ADDRESS=KIND:PARAMS, and puts the option's name in front.
            throw ECommandLineError(Format(Tr("option --generate: %s"), error.what()));
        }
    });
    DeclareLogOptions(parser, result.Log);
    DeclareServiceOptions(parser, result.Service);
    DeclareLearnOptions(parser, result.Learn);
    DeclareControlOptions(parser, result.Control);
    // Runs the handlers declared above, so every option has to be declared by now and the fields
    // of result are filled only from here on. What remains are the positional arguments.
    result.Positional = parser.Parse(Args);
    // With --help or --version the combination does not matter: "--help --unit 3" should show the
    // help and not complain about a missing --learn.
    if (!result.Help && !result.Version)
        CheckLearnOptions(result.Learn, result.Positional);
    CheckControlOptions(result.Control);
    // Only the headless emulator checks its positional arguments here; with a window they are
    // returned as typed, and the caller has to cope with their number and content.
    if (result.Headless && !result.Help && !result.Version)
        CheckHeadlessArguments(result.Positional);
    return result;
}

namespace {

// Its own text beside the rest of the usage, so it is translated on its own.
const char* GenerateUsage()
{
    // The kinds, parameters and defaults are plain text that nothing compares with
    // ParseGeneratorOption. A change to what that function takes has to be repeated here.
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

// Joins the usage from separately translated pieces, with the sections on TLS, control and device
// maps supplied by the modules that declare those options. The limits and defaults named in the
// text are written out by hand, such as INSTANCE 0 to 255 and PORT 0 to 65535, which
// CheckHeadlessArguments enforces. A changed limit or a new option must therefore be carried over
// here.
std::string CommandLineUsage()
{
    // Wrapping the first piece in std::string makes each following + append to a string; two plain
    // character pointers could not be added.
    return std::string(Tr("Usage: regsim [--headless] [OPTIONS] [PROJECT [INSTANCE [PORT]]]\n"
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
                          "  --bind ADDR      listen for masters on address ADDR only (all addresses)\n"
                          "  --ready-file FILE  once serving, write a JSON object to FILE: pid, address,\n"
                          "                   port, control URL and unit (removed again at the end)\n"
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
                          "  --word-order ORDER         byte order of the wide views: ABCD|CDAB|BADC|DCBA, high|low\n"
                          "  --capture FILE              record the Modbus TCP traffic into the pcap FILE\n"
                          "  --capture-limit MIB         rename FILE to FILE.1 at this size (64)\n"
                          "  --rtu-over-tcp PORT         take RTU frames on TCP port PORT as well\n"
                          "  --udp                       serve Modbus UDP as well, on the TCP port's number\n"
                          "  --serial-mode rtu|ascii     framing of the serial gateway and of RTU over TCP\n"
                          "\n"
                          "Wire faults, each at PERCENT of the answers (one draw picks at most one):\n"
                          "  --wrong-transaction PERCENT another transaction id\n"
                          "  --wrong-unit PERCENT        another unit id\n"
                          "  --wrong-function PERCENT    another function code\n"
                          "  --junk-before PERCENT       four junk bytes before the answer\n"
                          "  --cut-short PERCENT         the answer without its last byte\n"
                          "  --send-twice PERCENT        the answer sent twice\n"
                          "  --in-pieces PERCENT         the answer in two pieces, a pause between them\n"
                          "  --piece-pause MS            that pause (50)\n"
                          "  --bad-crc PERCENT           a wrong CRC (LRC in ASCII) on the RTU paths\n"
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
                          "understood (an unknown option, a bad INSTANCE or PORT).\n"))
        + Tr("\n"
             "A device from a capture (see the manual):\n"
             "       regsim --learn CAPTURE [--unit U] [--port P|any] --output PROJECT.RSIM [--replay]\n"
             "  --learn CAPTURE   read the Modbus/TCP conversations of a pcap or pcapng file and\n"
             "                    write a project that answers as the device did; nothing is served\n"
             "  --unit U          learn unit U only (absent: a project per unit, PROJECT-U.RSIM)\n"
             "  --port P|any      the device's TCP port (502), or every port\n"
             "  --output PROJECT  the project to write\n"
             "  --replay          play back every value that changed in the capture, as it did\n"
             "Exit status: 0 once the projects are written; 1 for a file that is no capture,\n"
             "breaks off or holds no Modbus traffic, or a project that cannot be written.\n")
        + "\n" + TlsOptionsUsage() + std::string("\n") + ControlOptionsUsage() + std::string("\n") + DeviceMapUsage()
        + Tr("\n"
             "Function codes:\n"
             "  --functions LIST  answer these codes only, the others with exception 1\n"
             "                    (\"1-6,15,16,22,23\"; the project's, else 1-6,15,16; every one: 1-127)\n")
        + std::string(GenerateUsage());
}
