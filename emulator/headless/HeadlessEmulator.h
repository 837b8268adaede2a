#pragma once
#include "emulator/core/CommandLine.h"

/// Runs the emulator without windows until a close signal and returns 0; returns 1 at once
/// when its start cannot listen on the port and no gateway serves either.
int RunHeadless(const TCommandLine& Options);
