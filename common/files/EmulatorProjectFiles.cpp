#include "common/files/EmulatorProjectFiles.h"

#include "common/base/Paths.h"

#include <filesystem>
#include <fstream>

std::vector<std::string> ProjectFileNames(const std::string& Path)
{
    return { ChangeFileExt(Path, ProjectFileExt), ChangeFileExt(Path, RegisterFileExt), ChangeFileExt(Path, BitFileExt),
        ChangeFileExt(Path, ScriptFileExt) };
}

std::optional<std::string> UnreadableProjectFile(const std::string& Path)
{
    // The emulator opens nothing unless the path it is given is a file; a missing project
    // file beside it would only give default settings.
    for (const std::string& file : { Path, ChangeFileExt(Path, RegisterFileExt), ChangeFileExt(Path, BitFileExt) }) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error) || !std::ifstream(file).is_open())
            return file;
    }
    return std::nullopt;
}
