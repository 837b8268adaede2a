/*
 * Connects the control API's two options to the command-line parser. DeclareControlOptions
 * registers handlers that fill the options during Parse; CheckControlOptions must run after Parse,
 * because the options may come in either order and its rules concern the pair.
 */
#include "common/control/ControlOptions.h"

#include "common/base/Conversions.h"
#include "common/base/Errors.h"
#include "common/base/Translation.h"

void DeclareControlOptions(TCommandLineParser& Parser, TControlOptions& Options)
{
    // The handler holds a reference, so Options must outlive the parsing.
    Parser.Value("--control", [&Options](const std::string& Value) {
        try {
            Options.Endpoint = ParseControlEndpoint(Value);
        } catch (const EConvertError&) {
            // Rethrown as the parser's own error type, so a caller of Parse handles a bad address
            // like any other command-line mistake.
            throw ECommandLineError(
                Format(Tr("option %s: '%s' is not a valid value"), "--control", VisibleText(Value).c_str()));
        }
    });
    // Only the path is kept here; the file is not opened at this point.
    Parser.Value("--control-token", [&Options](const std::string& Value) { Options.TokenFile = Value; });
}

void CheckControlOptions(const TControlOptions& Options)
{
    if (Options.TokenFile && !Options.Endpoint)
        throw ECommandLineError(Tr("option --control-token needs --control"));
    if (Options.Endpoint && !Options.TokenFile && !IsLoopbackHost(Options.Endpoint->Host))
        throw ECommandLineError(
            Format(Tr("option --control: listening on %s, beyond this machine, needs --control-token FILE"),
                Options.Endpoint->Host.c_str()));
}

std::string ControlOptionsUsage()
{
    return Tr("Control API (HTTP and JSON under /api/v1; see the manual):\n"
              "  --control [ADDR:]PORT       serve it on ADDR (127.0.0.1) and PORT (0: any free one)\n"
              "  --control-token FILE        ask every request for the bearer token in FILE (its\n"
              "                              group and others without rights); needed for any\n"
              "                              ADDR beyond this machine\n");
}
