#pragma once
// The address of a socket's peer or of its own end, as text for the log and as an
// endpoint for a traffic capture.
#include "common/net/TcpEndpoints.h"

#include <string>
#include <sys/socket.h>

/// Dotted for IPv4 and IPv4-mapped addresses, the IPv6 text otherwise; empty for another family.
std::string AddressText(const sockaddr_storage& Address);

/// The address and port; an IPv4-mapped address as the IPv4 address it is.
TEndpoint EndpointOf(const sockaddr_storage& Address);
