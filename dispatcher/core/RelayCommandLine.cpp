/*
 * Turns the dispatcher's arguments into a record of choices, then carries those choices into the
 * settings that the rest of the program uses. Parsing first declares every option with a callback
 * or a target inside the result, runs the parser once, and checks the combination afterwards.
 * Options that were not given stay empty optionals, so the two apply functions can tell "not
 * given" from a value and leave the existing setting alone. The remaining functions build the log
 * arguments passed on to the emulators and the help text.
 */
#include "dispatcher/core/RelayCommandLine.h"

#include "common/base/Conversions.h"
#include "common/base/Translation.h"

TRelayCommandLine ParseRelayCommandLine(const std::vector<std::string>& Args)
{
    TRelayCommandLine result;
    TCommandLineParser parser;
    // Strictness has to be settled before Parse runs, so the arguments are searched for --headless
    // up front; the flag's own callback below would set it too late.
    parser.SetStrict(OptionGiven(Args, "--headless"));
    parser.HelpAndVersion(result.Help, result.Version);
    parser.Flag("--headless", [&] { result.Headless = true; });
    parser.Flag("--view-request", [&] { result.ViewRequest = true; });
    parser.Value("--capture", [&](const std::string& Value) {
        // An empty name would still fill the optional, and ApplyCaptureOptions would then switch
        // capture on without a file to write.
        if (Value.empty())
            throw ECommandLineError(
                Format(Tr("option %s: '%s' is not a valid value"), "--capture", VisibleText(Value).c_str()));
        result.CaptureFile = Value;
    });
    parser.Value("--capture-limit", [&](const std::string& Value) {
        const auto limit = TryStrToInt(Value);
        // The braces keep the comparison between signed numbers, so a negative entry such as -5 is
        // compared as -5 and not as a huge unsigned value. Text that is no integer and numbers
        // outside the range end in the same error; both bounds themselves are accepted.
        if (!limit || *limit < int32_t { MinCaptureLimitMiB } || *limit > int32_t { MaxCaptureLimitMiB })
            throw ECommandLineError(
                Format(Tr("option %s: '%s' is not a valid value"), "--capture-limit", VisibleText(Value).c_str()));
        result.CaptureLimitMiB = static_cast<uint32_t>(*limit);
    });
    DeclareLogOptions(parser, result.Log);
    DeclareServiceOptions(parser, result.Service);
    DeclareTlsOptions(parser, result.Tls);
    parser.Value("--unknown-units", [&](const std::string& Value) {
        result.UnknownUnits = ParseUnknownUnitAnswer(Value);
        // An answer that ParseUnknownUnitAnswer does not recognise comes back empty, which must
        // not pass for "option not given", so it is refused here.
        if (!result.UnknownUnits)
            throw ECommandLineError(
                Format(Tr("option %s: '%s' is not a valid value"), "--unknown-units", VisibleText(Value).c_str()));
    });
    DeclareControlOptions(parser, result.Control);
    // The callbacks write into result by reference while this runs, so the fields they fill are
    // final only after it. What comes back are the arguments that belong to no option.
    const std::vector<std::string> positional = parser.Parse(Args);
    // Leaves before the checks below, so that --headless --help works without a project. Project
    // stays empty on this path, even when one was named.
    if (result.Help || result.Version)
        return result;
    CheckControlOptions(result.Control);
    // Tested before the general limit, so two projects with --headless get the headless message.
    // After both checks a headless run has exactly one project and the window none or one.
    if (result.Headless && positional.size() != 1)
        throw ECommandLineError(Tr("the headless dispatcher runs exactly one project (see --help)"));
    if (positional.size() > 1)
        throw ECommandLineError(Tr("the window opens at most one project (see --help)"));
    if (!positional.empty())
        result.Project = positional.front();
    return result;
}

void ApplyCaptureOptions(const TRelayCommandLine& CommandLine, TCaptureSettings& Settings)
{
    // Naming a file also turns capture on; without the option both the file and the switch keep
    // what Settings held.
    if (CommandLine.CaptureFile) {
        Settings.File = *CommandLine.CaptureFile;
        Settings.Enabled = true;
    }
    // Applied even without --capture: a limit alone changes the size but does not enable capture.
    // With 64 in Settings, no option leaves 64 and --capture-limit 10 gives 10.
    Settings.FileLimitMiB = CommandLine.CaptureLimitMiB.value_or(Settings.FileLimitMiB);
}

void ApplyProjectOptions(const TRelayCommandLine& CommandLine, TDispatcherSettings& Settings)
{
    ApplyTlsOptions(CommandLine.Tls, Settings.Security);
    // An absent option falls back to the value already in Settings, so the project's own choice
    // survives.
    Settings.UnknownUnits = CommandLine.UnknownUnits.value_or(Settings.UnknownUnits);
}

// Only departures from plain text without times are listed, so that style yields an empty vector.
// Json with timestamps yields three elements: --log-format, json and --timestamps; an option and
// its value are separate arguments.
std::vector<std::string> EmulatorLogOptions(const TLogStyle& Style)
{
    std::vector<std::string> options;
    if (Style.Format == TLogFormat::Json)
        options.insert(options.end(), { "--log-format", "json" });
    if (Style.Timestamps)
        options.push_back("--timestamps");
    return options;
}

std::string RelayCommandLineUsage()
{
    // The option names and the capture limit of 64 are typed into this text, not taken from the
    // parser or a constant, so a change there has to be repeated here. The TLS and control
    // sections come from their own modules.
    return std::string(Tr("Usage: regrelay [OPTIONS] [PROJECT.RRLY]\n"
                          "       regrelay --headless [OPTIONS] PROJECT.RRLY\n"
                          "       regrelay -h | --help | -V | --version\n"
                          "\n"
                          "Without --headless the dispatcher opens its window, and the project when one is\n"
                          "given. F9 runs the emulators, each with its own window shown minimized; Ctrl+F2\n"
                          "stops them.\n"
                          "\n"
                          "Starts one emulator (regsim, beside this program) per row of the project's unit\n"
                          "table and routes every Modbus TCP request on the project's front port to the\n"
                          "emulator of the request's unit. Relative project paths in the table resolve\n"
                          "against the current folder.\n"
                          "\n"
                          "Options:\n"
                          "  --headless       run without windows: log lines go to standard output\n"
                          "  --view-request   log every step of every request (\"View request\")\n"
                          "  --capture FILE   record the front port's Modbus TCP traffic into the pcap FILE\n"
                          "  --capture-limit MIB\n"
                          "                   rename FILE to FILE.1 at this size (64)\n"
                          "  --log-format text|json  headless log lines as text (the default) or as JSON\n"
                          "                   objects (time, level, event, message); the emulators log alike\n"
                          "  --timestamps     start each headless text line with its time (UTC)\n"
                          "  --bind ADDR      listen for masters on address ADDR only (all addresses)\n"
                          "  --ready-file FILE  once serving, write a JSON object to FILE: pid, address,\n"
                          "                   port, control URL and units (removed again at the end)\n"
                          "  -h, --help       show this text\n"
                          "  -V, --version    show the version\n"
                          "\n"
                          "The headless dispatcher prints its banner, then after Run one line naming the\n"
                          "front port and, for each unit, the port its emulator listens on.\n"
                          "Each emulator's output goes to emulator-PORT.log in $XDG_STATE_HOME/regrelay\n"
                          "(else ~/.local/state/regrelay). The window's recent projects go to\n"
                          "$XDG_CONFIG_HOME/regrelay/recent.ini (else ~/.config); the headless dispatcher\n"
                          "keeps no such list. LANGUAGE, LC_ALL, LC_MESSAGES and LANG choose the language.\n"
                          "\n"
                          "SIGTERM, SIGINT and SIGHUP stop the emulators and end the program.\n"
                          "Exit status: 0 after a close signal, 1 when the project cannot be opened or the\n"
                          "front port cannot be listened on, 2 for a command line that cannot be understood.\n"))
        + "\n"
        + Tr("Answers for units that no row serves:\n"
             "  --unknown-units none|path-unavailable|target-failed\n"
             "                   no answer (the default), exception 0x0A or exception 0x0B\n"
             "\n")
        + TlsOptionsUsage() + std::string("\n") + ControlOptionsUsage();
}
