#pragma once
// How the serial settings map onto the modes of the terminal interface.
#include "common/serial/ComSettings.h"

#include <termios.h>

/// Makes Modes a raw binary line with the data bits, stop bits, parity, flow control and
/// XON/XOFF characters of Settings. The speed is set apart, through SetLineRate.
void SetLineModes(termios& Modes, const TComSettings& Settings);
