#pragma once
#include "emulator/core/CommandLine.h"

/// Runs the emulator with its windows until the main window has closed; returns the exit
/// code. Argc and Argv go to Qt.
int RunWindowed(int& Argc, char** Argv, const TCommandLine& Options);

/// The same in an application that exists already: applies the command line (a failing
/// open is reported and gives 1 before any window shows), shows the main window and runs
/// the event loop until it has closed.
int RunMainFrm(const TCommandLine& Options);
