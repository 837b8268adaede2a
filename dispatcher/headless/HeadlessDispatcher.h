#pragma once
#include "dispatcher/core/RelayCommandLine.h"

/// Opens and runs the dispatcher project without windows until a close signal; returns
/// the exit code.
int RunHeadless(const TRelayCommandLine& CommandLine);
