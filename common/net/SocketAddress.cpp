/*
 * Turns the raw address the socket calls fill in into log text or a comparable endpoint, choosing
 * the layout by the address family.
 */
#include "common/net/SocketAddress.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

std::string AddressText(const sockaddr_storage& Address)
{
    // Stays empty when the family is neither IPv4 nor IPv6.
    char text[INET6_ADDRSTRLEN] = "";
    if (Address.ss_family == AF_INET) {
        sockaddr_in v4;
        // Copied rather than cast, so the bytes are read through an object of their own type.
        std::memcpy(&v4, &Address, sizeof v4);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    } else if (Address.ss_family == AF_INET6) {
        sockaddr_in6 v6;
        std::memcpy(&v6, &Address, sizeof v6);
        // IPv4 clients of the dual-stack listener arrive as ::ffff:a.b.c.d; they are
        // shown as the IPv4 address they are.
        if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr))
            inet_ntop(AF_INET, &v6.sin6_addr.s6_addr[12], text, sizeof text);
        else
            inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    }
    return text;
}

TEndpoint EndpointOf(const sockaddr_storage& Address)
{
    // Another family leaves the defaults: zero address, IPv4 true, port 0.
    TEndpoint end;
    if (Address.ss_family == AF_INET) {
        sockaddr_in v4;
        std::memcpy(&v4, &Address, sizeof v4);
        std::memcpy(end.Address.data(), &v4.sin_addr, 4);
        end.Port = ntohs(v4.sin_port);
    } else if (Address.ss_family == AF_INET6) {
        sockaddr_in6 v6;
        std::memcpy(&v6, &Address, sizeof v6);
        end.Port = ntohs(v6.sin6_port);
        end.IPv4 = IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr);
        // A mapped address keeps its IPv4 part in the last four of 16 bytes; the rest of Address
        // stays zero, so it equals the same native IPv4 endpoint.
        if (end.IPv4)
            std::memcpy(end.Address.data(), &v6.sin6_addr.s6_addr[12], 4);
        else
            std::memcpy(end.Address.data(), &v6.sin6_addr, 16);
    }
    return end;
}
