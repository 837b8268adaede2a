/*
 * Finds folders from the running process and its environment, and edits path strings by their last
 * slash and dot. SettingsFilePath chooses between ExecutableDir and UserConfigDir by write access.
 */
#include "common/base/Paths.h"

#include <cstdlib>
#include <unistd.h>

namespace fs = std::filesystem;

fs::path ExecutableDir()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() : exe.parent_path();
}

fs::path UserConfigDir()
{
    // An empty or relative value is passed over and HOME is tried next.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        return xdg;
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".config";
    return fs::temp_directory_path();
}

fs::path SettingsFilePath(const std::string& Name)
{
    const fs::path exeDir = ExecutableDir();
    if (access(exeDir.c_str(), W_OK) == 0)
        return exeDir / Name;
    return UserConfigDir() / Name;
}

std::string ChangeFileExt(const std::string& Path, const std::string& Ext)
{
    const size_t slash = Path.find_last_of('/');
    const size_t dot = Path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "/a.b/c" gets Ext appended rather than
    // being cut to "/a".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return Path + Ext;
    return Path.substr(0, dot) + Ext;
}

std::string BaseNameWithoutExt(const std::string& Path)
{
    const size_t slash = Path.find_last_of('/');
    const std::string name = slash == std::string::npos ? Path : Path.substr(slash + 1);
    return ChangeFileExt(name, "");
}
