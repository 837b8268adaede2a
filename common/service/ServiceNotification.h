#pragma once
// Tells a service manager how the program is doing: one datagram of "KEY=VALUE" lines to
// the socket NOTIFY_SOCKET names (a path, or "@name" for the abstract namespace), as a
// unit of Type=notify waits for.
#include <string_view>

/// Sends State to NOTIFY_SOCKET; false when it is not set or cannot be reached.
bool NotifyServiceManager(std::string_view State);

/// Removes NOTIFY_SOCKET from the environment, so that the programs this one starts do
/// not speak for it.
void KeepServiceNotificationsToSelf();
