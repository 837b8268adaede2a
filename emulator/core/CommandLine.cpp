#include "emulator/core/CommandLine.h"

#include "common/base/Conversions.h"
#include "common/base/Translation.h"

TCommandLine ParseCommandLine(const std::vector<std::string>& Args)
{
    TCommandLine result;
    TCommandLineParser parser;
    parser.Flag("--help", [&] { result.Help = true; });
    parser.Flag("--version", [&] { result.Version = true; });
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
    result.Positional = parser.Parse(Args);
    return result;
}

std::string CommandLineUsage()
{
    return Tr("Usage: regsim [--headless] [OPTIONS] [PROJECT [INSTANCE [PORT]]]\n"
              "       regsim --help | --version\n"
              "\n"
              "Emulates the memory of one Modbus slave and serves it over Modbus TCP.\n"
              "\n"
              "  PROJECT   emulator project (.RSIM) to open; its serial gateway is switched off\n"
              "  INSTANCE  instance number: the slave address (unit id) to answer to\n"
              "  PORT      Modbus TCP port; with all three the emulator starts serving after 2 s\n"
              "\n"
              "The emulator opens its window; a project alone is opened and waits for Run.\n"
              "Without all three arguments the headless emulator starts serving at once; without a\n"
              "project it serves a new one (1000 registers, 500 bits, port 502).\n"
              "\n"
              "Options:\n"
              "  --headless       run without windows: log lines go to standard output\n"
              "  --view-request   log one line per Modbus request (\"View request\")\n"
              "  --keep-gateway   keep the project's serial gateway setting\n"
              "  --port P         serve on port P, whatever the project or PORT says\n"
              "  --minimized      show the main window minimized\n"
              "  --serve-at-once  with all three arguments, start serving without the 2 s wait\n"
              "  --help           show this text\n"
              "  --version        show the version\n"
              "\n"
              "The headless emulator says on standard error when PROJECT names no file, and\n"
              "starts as without arguments.\n"
              "\n"
              "The window placement goes to Regsim.ini (Regsim-INSTANCE.ini) beside the program,\n"
              "or in $XDG_CONFIG_HOME (else ~/.config) when that folder is not writable; recent\n"
              "projects to $XDG_CONFIG_HOME/regsim/recent.ini. LANGUAGE, LC_ALL, LC_MESSAGES and\n"
              "LANG choose the language.\n"
              "\n"
              "SIGTERM, SIGINT and SIGHUP stop the emulator and end the program.\n"
              "Exit status: 0 after a close signal; 1 when the project cannot be opened, the port\n"
              "cannot be listened on or there is no display; 2 for a command line that cannot be\n"
              "understood.\n");
}
