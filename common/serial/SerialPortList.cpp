#include "common/serial/SerialPortList.h"

#include <algorithm>
#include <fstream>

namespace {

// A built-in serial port slot without a UART behind it reports type 0 (unknown).
bool EmptyPortSlot(const std::filesystem::path& Entry)
{
    std::ifstream type(Entry / "type");
    int value = -1;
    return type >> value && value == 0;
}

} // namespace

std::vector<std::string> ListSerialPorts(
    const std::vector<std::string>& GivenPaths, const std::filesystem::path& SysClassTty)
{
    namespace fs = std::filesystem;
    std::vector<std::string> ports;
    std::error_code listError;
    std::error_code entryError;
    // Virtual terminals and pseudo-terminals have no "device" link; real ports have one.
    for (fs::directory_iterator entry(SysClassTty, listError), end; !listError && entry != end;
         entry.increment(listError)) {
        if (fs::exists(entry->path() / "device", entryError) && !EmptyPortSlot(entry->path()))
            ports.push_back("/dev/" + entry->path().filename().string());
    }
    for (const std::string& path : GivenPaths) {
        if (!path.empty() && fs::exists(path, entryError))
            ports.push_back(path);
    }
    std::sort(ports.begin(), ports.end());
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    return ports;
}
