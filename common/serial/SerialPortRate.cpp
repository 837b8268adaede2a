/*
 * Sets a terminal's speed as a plain number by reading its kernel settings, changing only the
 * speed parts and writing them back, which keeps the modes set earlier.
 */
#include "common/serial/SerialPortRate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

std::optional<int32_t> SetLineRate(int Fd, int32_t Rate)
{
    termios2 settings {};
    if (ioctl(Fd, TCGETS2, &settings) != 0)
        return std::nullopt;
    // BOTHER takes the speed from c_ispeed/c_ospeed instead of a speed code.
    settings.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    settings.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    settings.c_ispeed = static_cast<speed_t>(Rate);
    settings.c_ospeed = static_cast<speed_t>(Rate);
    if (ioctl(Fd, TCSETS2, &settings) != 0)
        return std::nullopt;
    // Success does not prove the exact rate, so it is read back for the caller to compare.
    return LineRate(Fd);
}

std::optional<int32_t> LineRate(int Fd)
{
    termios2 settings {};
    if (ioctl(Fd, TCGETS2, &settings) != 0)
        return std::nullopt;
    return static_cast<int32_t>(settings.c_ospeed);
}
