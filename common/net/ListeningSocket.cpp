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
#include <sys/resource.h>
#include <sys/socket.h>

namespace {

void SetOption(int Socket, int Level, int Name, int Value)
{
    setsockopt(Socket, Level, Name, &Value, sizeof Value);
}

// A socket of Family listening at Address, or none with errno set.
TFileDescriptor ListenAt(int Family, const void* Address, socklen_t Size)
{
    TFileDescriptor socket(::socket(Family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket)
        return socket;
    SetOption(socket.Get(), SOL_SOCKET, SO_REUSEADDR, 1);
    if (Family == AF_INET6)
        SetOption(socket.Get(), IPPROTO_IPV6, IPV6_V6ONLY, 0);
    if (bind(socket.Get(), static_cast<const sockaddr*>(Address), Size) == 0 && listen(socket.Get(), SOMAXCONN) == 0)
        return socket;
    const int error = errno;
    socket.Reset();
    errno = error;
    return socket;
}

} // namespace

[[noreturn]] void ThrowListenError(uint16_t Port, int Error)
{
    // The system's own word for a refused low port does not say how to get it.
    const std::string reason = Error == EACCES && Port != 0 && Port < 1024
        ? Tr("Permission denied: ports below 1024 need root or CAP_NET_BIND_SERVICE")
        : std::strerror(Error);
    throw ESocketError(Format(Tr("Cannot open TCP port %u: %s"), unsigned(Port), reason.c_str()));
}

namespace {

// A socket listening on the first of Address's addresses.
TFileDescriptor ListenAtAddress(uint16_t Port, const std::string& Address)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string host = Address.size() > 2 && Address.front() == '[' && Address.back() == ']'
        ? Address.substr(1, Address.size() - 2)
        : Address;
    if (const int error = getaddrinfo(host.c_str(), std::to_string(Port).c_str(), &hints, &found); error != 0)
        throw ESocketError(Format(Tr("Cannot listen on address '%s': %s"), Address.c_str(), gai_strerror(error)));
    TFileDescriptor socket(::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    int error = errno;
    if (socket) {
        SetOption(socket.Get(), SOL_SOCKET, SO_REUSEADDR, 1);
        if (found->ai_family == AF_INET6)
            SetOption(socket.Get(), IPPROTO_IPV6, IPV6_V6ONLY, 1);
        if (bind(socket.Get(), found->ai_addr, found->ai_addrlen) != 0 || listen(socket.Get(), SOMAXCONN) != 0) {
            error = errno;
            socket.Reset();
        }
    }
    freeaddrinfo(found);
    if (!socket)
        throw ESocketError(Format(Tr("Cannot open TCP port %u on address '%s': %s"), unsigned(Port), Address.c_str(),
            std::strerror(error)));
    return socket;
}

} // namespace

TFileDescriptor OpenListeningSocket(uint16_t Port, const std::string& Address)
{
    if (!Address.empty())
        return ListenAtAddress(Port, Address);
    sockaddr_in6 v6 {};
    v6.sin6_family = AF_INET6;
    v6.sin6_addr = in6addr_any;
    v6.sin6_port = htons(Port);
    TFileDescriptor dual = ListenAt(AF_INET6, &v6, sizeof v6);
    if (dual)
        return dual;
    if (errno != EAFNOSUPPORT && errno != EADDRNOTAVAIL)
        ThrowListenError(Port, errno);
    sockaddr_in v4 {};
    v4.sin_family = AF_INET;
    v4.sin_addr.s_addr = htonl(INADDR_ANY);
    v4.sin_port = htons(Port);
    TFileDescriptor single = ListenAt(AF_INET, &v4, sizeof v4);
    if (!single)
        ThrowListenError(Port, errno);
    return single;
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
