#pragma once
// The parts of a TCP server that are the same whatever serves the connections: the
// listening socket, the options of an accepted one, the process's descriptor limit.
#include "common/base/FileDescriptor.h"

#include <cstdint>
#include <string>

/// A socket listening on Port (0: the system's pick) of Address (an IPv4 or IPv6 address
/// or a host name of this machine), or of every address when Address is empty: [::] with
/// IPv4 mapped in where the system has IPv6, 0.0.0.0 otherwise. Throws ESocketError when
/// the port cannot be opened (in use, no permission, an address this machine lacks).
TFileDescriptor OpenListeningSocket(uint16_t Port, const std::string& Address = {});

/// A datagram socket bound to Port of Address (empty: every address), by the same rule.
/// Throws ESocketError when the port cannot be opened.
TFileDescriptor OpenDatagramSocket(uint16_t Port, const std::string& Address = {});

/// The port a bound socket listens on.
uint16_t LocalPort(int Socket);

/// The address a bound socket listens on, as text ("0.0.0.0", "::", "127.0.0.1").
std::string LocalAddress(int Socket);

/// Throws the error of a port that cannot be listened on, for errno value Error;
/// Protocol is "TCP" or "UDP".
[[noreturn]] void ThrowListenError(uint16_t Port, int Error, const char* Protocol = "TCP");

/// Keep-alive, so that peers that vanished without a word are found within a few minutes,
/// and no delay, so that replies go out at once instead of waiting to be merged.
void TuneAcceptedSocket(int Socket);

/// Raises the soft limit of open files to the hard limit: every connection holds a
/// descriptor, and a soft limit of 1024 would turn peers away long before a server's cap.
void RaiseDescriptorLimit();
