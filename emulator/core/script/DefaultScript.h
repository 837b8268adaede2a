#pragma once
// The example script a new project starts with.
#include <string>

/// The example: while the emulator runs and bit 2 is off, copy bit 0 into bit 1 and
/// count cycles in register 0; main returns true.
const std::string& DefaultScript();
