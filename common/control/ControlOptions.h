#pragma once
// The options that start a program's control API: --control [ADDR:]PORT and
// --control-token FILE.
#include "common/base/CommandLineParser.h"
#include "common/control/ControlEndpoint.h"

#include <optional>
#include <string>

struct TControlOptions {
    std::optional<TControlEndpoint> Endpoint; ///< --control: none, no API
    std::optional<std::string> TokenFile; ///< --control-token
};

/// Declares both options into Options.
void DeclareControlOptions(TCommandLineParser& Parser, TControlOptions& Options);
/// Throws ECommandLineError for a token without --control and for an address beyond this
/// machine without a token.
void CheckControlOptions(const TControlOptions& Options);
/// The options' lines of --help, a paragraph of their own.
std::string ControlOptionsUsage();
