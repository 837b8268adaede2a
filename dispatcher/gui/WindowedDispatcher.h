#pragma once
#include "dispatcher/core/RelayCommandLine.h"

/// Runs the dispatcher with its window until the window has closed; returns the exit code.
/// Argc and Argv go to Qt.
int RunWindowed(int& Argc, char** Argv, const TRelayCommandLine& CommandLine);
