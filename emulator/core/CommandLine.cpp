#include "emulator/core/CommandLine.h"

#include "common/base/Conversions.h"

TCommandLine ParseCommandLine(const std::vector<std::string>& Args)
{
    TCommandLine result;
    bool optionsEnded = false;
    for (size_t i = 0; i < Args.size(); ++i) {
        const std::string& arg = Args[i];
        // The dispatcher passes an empty project path as its own argument; only "--x" is an option.
        if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            result.Positional.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help") {
            result.Help = true;
        } else if (arg == "--headless") {
            result.Headless = true;
        } else if (arg == "--view-request") {
            result.ViewRequest = true;
        } else if (arg == "--keep-gateway") {
            result.KeepGateway = true;
        } else if (arg == "--port" || arg.rfind("--port=", 0) == 0) {
            std::string value;
            if (arg == "--port") {
                if (i + 1 >= Args.size())
                    throw ECommandLineError("option --port needs a port number");
                value = Args[++i];
            } else {
                value = arg.substr(7);
            }
            const auto port = TryStrToInt(value);
            if (!port || *port < 0 || *port > 65535)
                throw ECommandLineError("option --port: '" + value + "' is not a port number (0 to 65535)");
            result.Port = *port;
        } else {
            throw ECommandLineError("unknown option '" + arg + "' (see --help)");
        }
    }
    return result;
}

std::string CommandLineUsage()
{
    return "Usage: regsim [--headless] [OPTIONS] [PROJECT [INSTANCE [PORT]]]\n"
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
           "  --help           show this text\n"
           "\n"
           "SIGTERM, SIGINT and SIGHUP stop the emulator and end the program.\n";
}
