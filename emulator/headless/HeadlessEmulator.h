#pragma once
#include "emulator/core/CommandLine.h"

/// Runs the emulator without windows until a close signal; returns the exit code.
int RunHeadless(const TCommandLine& Options);
