/*
 * Derives a row's emulator port and checks it.
 */
#include "dispatcher/core/DispatcherSettings.h"

int64_t RowPort(const TDispatcherSettings& Settings, size_t Position)
{
    // Widened before adding, as 2147483647 + 1 would overflow int32_t.
    return int64_t { Settings.RedirectIPPort } + static_cast<int64_t>(Position);
}

TRowPortCheck CheckRowPort(const TDispatcherSettings& Settings, size_t Position)
{
    const int64_t port = RowPort(Settings, Position);
    // From 65530, position 5 gives 65535, but position 6 is OutOfRange.
    if (port < 1 || port > 65535)
        return TRowPortCheck::OutOfRange;
    if (port == Settings.TcpIpPort)
        return TRowPortCheck::DispatcherPort;
    return TRowPortCheck::Usable;
}
