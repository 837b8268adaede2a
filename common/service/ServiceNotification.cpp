/*
 * Sends a program's state as a single Unix datagram to the socket that NOTIFY_SOCKET names. The
 * name is read from the environment until KeepServiceNotificationsToSelf moves it into a
 * process-wide string, which NotifyServiceManager then prefers, so notifications go on after the
 * variable is gone.
 */
#include "common/service/ServiceNotification.h"

#include "common/base/FileDescriptor.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>

namespace {

// NOTIFY_SOCKET as it was before KeepServiceNotificationsToSelf took it out of the environment.
std::string& KeptSocketName()
{
    static std::string name;
    return name;
}

} // namespace

bool NotifyServiceManager(std::string_view State)
{
    const char* name = KeptSocketName().empty() ? std::getenv("NOTIFY_SOCKET") : KeptSocketName().c_str();
    if (name == nullptr || (name[0] != '/' && name[0] != '@'))
        return false;
    sockaddr_un address {};
    const size_t length = std::strlen(name);
    if (length >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name, length);
    if (name[0] == '@')
        address.sun_path[0] = '\0';
    const TFileDescriptor socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket)
        return false;
    // The size covers just the bytes of the name, since an abstract name may hold zeros and has no
    // terminator: "@abc" counts as four.
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
    return sendto(socket.Get(), State.data(), State.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address),
               size)
        == static_cast<ssize_t>(State.size());
}

void KeepServiceNotificationsToSelf()
{
    // Copied before unsetenv, which may invalidate the pointer.
    if (const char* name = std::getenv("NOTIFY_SOCKET"))
        KeptSocketName() = name;
    unsetenv("NOTIFY_SOCKET");
}
