#include "common/files/EmulatorProjectFiles.h"

#include "common/base/Conversions.h"
#include "common/base/Paths.h"
#include "common/files/IniFile.h"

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
    std::vector<std::string> files { Path, ChangeFileExt(Path, RegisterFileExt), ChangeFileExt(Path, BitFileExt) };
    const auto readable = [](const std::string& File) {
        std::error_code error;
        return std::filesystem::is_regular_file(File, error) && std::ifstream(File).is_open();
    };
    for (const std::string& file : files)
        if (!readable(file))
            return file;
    // Input tables of their own are read from files of their own.
    const TIniFile ini(Path);
    const std::pair<const char*, const char*> inputs[]
        = { { "InputRegisters", InputRegisterFileExt }, { "DiscreteInputs", DiscreteInputFileExt } };
    for (const auto& [key, ext] : inputs)
        if (SameText(ini.ReadString("Project", key, ""), "Own") && !readable(ChangeFileExt(Path, ext)))
            return ChangeFileExt(Path, ext);
    return std::nullopt;
}
