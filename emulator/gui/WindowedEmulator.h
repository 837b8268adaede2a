#pragma once
#include "emulator/core/CommandLine.h"

/// Runs the emulator with its windows until the main window has closed; returns the exit
/// code. Argc and Argv go to Qt.
int RunWindowed(int& Argc, char** Argv, const TCommandLine& Options);
