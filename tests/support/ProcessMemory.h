#pragma once
// The memory this process takes, as the benchmarks report it.
#include <cstdlib>
#include <fstream>
#include <string>

/// A size from /proc/self/status ("VmRSS", "VmHWM") in MiB.
inline double StatusMiB(const std::string& Key)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(Key + ":"))
            return std::strtod(line.c_str() + Key.size() + 1, nullptr) / 1024.0;
    return 0;
}

/// Lets VmHWM measure the peak from now on.
inline void ResetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}
