#pragma once
// The serial ports offered by the setup dialog.
#include <filesystem>
#include <string>
#include <vector>

/// The serial devices the system reports (entries of SysClassTty with a "device" link,
/// as /dev/<name>, less built-in port slots with no UART) and those of GivenPaths that
/// exist (pseudo-terminals, say), without repeats and sorted as text.
std::vector<std::string> ListSerialPorts(
    const std::vector<std::string>& GivenPaths = {}, const std::filesystem::path& SysClassTty = "/sys/class/tty");
