#pragma once
// The parts of a TCP server that are the same whatever serves the connections: the
// listening socket, the options of an accepted one, the process's descriptor limit.
#include "common/base/FileDescriptor.h"

#include <cstdint>

/// A socket listening on Port (0: the system's pick) of every address: [::] with IPv4
/// mapped in where the system has IPv6, 0.0.0.0 otherwise. Throws ESocketError when the
/// port cannot be opened (in use, no permission).
TFileDescriptor OpenListeningSocket(uint16_t Port);

/// A datagram socket bound to Port of every address, by the same rule. Throws
/// ESocketError when the port cannot be opened.
TFileDescriptor OpenDatagramSocket(uint16_t Port);

/// The port a bound socket listens on.
uint16_t LocalPort(int Socket);

/// Throws the error of a port that cannot be listened on, for errno value Error;
/// Protocol is "TCP" or "UDP".
[[noreturn]] void ThrowListenError(uint16_t Port, int Error, const char* Protocol = "TCP");

/// Keep-alive, so that peers that vanished without a word are found within a few minutes,
/// and no delay, so that replies go out at once instead of waiting to be merged.
void TuneAcceptedSocket(int Socket);

/// Raises the soft limit of open files to the hard limit: every connection holds a
/// descriptor, and a soft limit of 1024 would turn peers away long before a server's cap.
void RaiseDescriptorLimit();
