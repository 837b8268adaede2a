#include "common/net/ListeningSocket.h"

#include "common/base/Translation.h"
#include "common/net/TcpConnection.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/socket.h>

namespace {

void SetOption(int Socket, int Level, int Name, int Value)
{
    setsockopt(Socket, Level, Name, &Value, sizeof Value);
}

// A socket of Family and Type bound to Address (and listening, for a stream), or none
// with errno set. A socket of AF_INET6 takes IPv4 too when DualStack.
TFileDescriptor ListenAt(int Family, int Type, const void* Address, socklen_t Size, bool DualStack)
{
    TFileDescriptor socket(::socket(Family, Type | SOCK_CLOEXEC, 0));
    if (!socket)
        return socket;
    SetOption(socket.Get(), SOL_SOCKET, SO_REUSEADDR, 1);
    if (Family == AF_INET6)
        SetOption(socket.Get(), IPPROTO_IPV6, IPV6_V6ONLY, DualStack ? 0 : 1);
    if (bind(socket.Get(), static_cast<const sockaddr*>(Address), Size) == 0
        && (Type != SOCK_STREAM || listen(socket.Get(), SOMAXCONN) == 0))
        return socket;
    const int error = errno;
    socket.Reset();
    errno = error;
    return socket;
}

// A socket of Type on Port of every address; Protocol names it in an error.
TFileDescriptor OpenSocketOnEveryAddress(uint16_t Port, int Type, const char* Protocol)
{
    sockaddr_in6 v6 {};
    v6.sin6_family = AF_INET6;
    v6.sin6_addr = in6addr_any;
    v6.sin6_port = htons(Port);
    TFileDescriptor dual = ListenAt(AF_INET6, Type, &v6, sizeof v6, true);
    if (dual)
        return dual;
    if (errno != EAFNOSUPPORT && errno != EADDRNOTAVAIL)
        ThrowListenError(Port, errno, Protocol);
    sockaddr_in v4 {};
    v4.sin_family = AF_INET;
    v4.sin_addr.s_addr = htonl(INADDR_ANY);
    v4.sin_port = htons(Port);
    TFileDescriptor single = ListenAt(AF_INET, Type, &v4, sizeof v4, false);
    if (!single)
        ThrowListenError(Port, errno, Protocol);
    return single;
}

// A socket of Type on Port of the first of Address's addresses; Protocol names it in an error.
TFileDescriptor OpenSocketOnAddress(uint16_t Port, const std::string& Address, int Type, const char* Protocol)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = Type;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string host = Address.size() > 2 && Address.front() == '[' && Address.back() == ']'
        ? Address.substr(1, Address.size() - 2)
        : Address;
    if (const int error = getaddrinfo(host.c_str(), std::to_string(Port).c_str(), &hints, &found); error != 0)
        throw ESocketError(Format(Tr("Cannot listen on address '%s': %s"), Address.c_str(), gai_strerror(error)));
    TFileDescriptor socket = ListenAt(found->ai_family, Type, found->ai_addr, found->ai_addrlen, false);
    const int error = errno;
    freeaddrinfo(found);
    if (!socket)
        throw ESocketError(
            Format(std::string_view(Protocol) == "UDP" ? Tr("Cannot open UDP port %u on address '%s': %s")
                                                       : Tr("Cannot open TCP port %u on address '%s': %s"),
                unsigned(Port), Address.c_str(), std::strerror(error)));
    return socket;
}

} // namespace

[[noreturn]] void ThrowListenError(uint16_t Port, int Error, const char* Protocol)
{
    // The system's own word for a refused low port does not say how to get it.
    const std::string reason = Error == EACCES && Port != 0 && Port < 1024
        ? Tr("Permission denied: ports below 1024 need root or CAP_NET_BIND_SERVICE")
        : std::strerror(Error);
    if (std::string_view(Protocol) == "UDP")
        throw ESocketError(Format(Tr("Cannot open UDP port %u: %s"), unsigned(Port), reason.c_str()));
    throw ESocketError(Format(Tr("Cannot open TCP port %u: %s"), unsigned(Port), reason.c_str()));
}

TFileDescriptor OpenListeningSocket(uint16_t Port, const std::string& Address)
{
    return Address.empty() ? OpenSocketOnEveryAddress(Port, SOCK_STREAM, "TCP")
                           : OpenSocketOnAddress(Port, Address, SOCK_STREAM, "TCP");
}

TFileDescriptor OpenDatagramSocket(uint16_t Port, const std::string& Address)
{
    return Address.empty() ? OpenSocketOnEveryAddress(Port, SOCK_DGRAM, "UDP")
                           : OpenSocketOnAddress(Port, Address, SOCK_DGRAM, "UDP");
}

static_assert(offsetof(sockaddr_in, sin_port) == offsetof(sockaddr_in6, sin6_port));

uint16_t LocalPort(int Socket)
{
    // Both families keep the port at the same place, right after the family.
    sockaddr_in6 address {};
    socklen_t size = sizeof address;
    getsockname(Socket, reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin6_port);
}

std::string LocalAddress(int Socket)
{
    sockaddr_storage address {};
    socklen_t size = sizeof address;
    getsockname(Socket, reinterpret_cast<sockaddr*>(&address), &size);
    char text[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    } else {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    }
    return text;
}

void TuneAcceptedSocket(int Socket)
{
    SetOption(Socket, SOL_SOCKET, SO_KEEPALIVE, 1);
    SetOption(Socket, IPPROTO_TCP, TCP_KEEPIDLE, 60);
    SetOption(Socket, IPPROTO_TCP, TCP_KEEPINTVL, 10);
    SetOption(Socket, IPPROTO_TCP, TCP_KEEPCNT, 6);
    SetOption(Socket, IPPROTO_TCP, TCP_NODELAY, 1);
}

void RaiseDescriptorLimit()
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}
