#pragma once
// The options by which whoever starts a serving program learns when and where it serves.
#include "common/base/CommandLineParser.h"

#include <string>

struct TServiceOptions {
    std::string ReadyFile; ///< --ready-file FILE: the ready object goes there once serving
    std::string BindAddress; ///< --bind ADDR: the Modbus port listens on that address only
};

/// Declares --ready-file FILE and --bind ADDR; an empty value is refused.
void DeclareServiceOptions(TCommandLineParser& Parser, TServiceOptions& Options);
