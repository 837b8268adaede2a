#pragma once
// Where the programs keep their files on Linux.
#include <filesystem>
#include <string>

/// Folder of the running executable.
std::filesystem::path ExecutableDir();

/// Per-user configuration folder: $XDG_CONFIG_HOME, else ~/.config.
std::filesystem::path UserConfigDir();

/// The settings file Name (e.g. "Regsim.ini"): beside the executable when that folder
/// is writable, otherwise in the per-user configuration folder.
std::filesystem::path SettingsFilePath(const std::string& Name);

/// Path with its extension (from the last "." of the file-name part) replaced by Ext,
/// or Ext appended when the name has no ".". Ext includes its dot; "" removes.
std::string ChangeFileExt(const std::string& Path, const std::string& Ext);

/// The file-name part of Path without folder and extension.
std::string BaseNameWithoutExt(const std::string& Path);
