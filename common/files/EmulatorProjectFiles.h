#pragma once
// The files of an emulator project: four sharing one base path. The dispatcher looks at
// them before it starts an emulator on one, so that a path that leads nowhere is told in
// its own log instead of by an emulator that ends.
#include <optional>
#include <string>
#include <vector>

/// File extensions of the four project files.
constexpr const char* ProjectFileExt = ".RSIM";
constexpr const char* RegisterFileExt = ".RSIM-R";
constexpr const char* BitFileExt = ".RSIM-B";
constexpr const char* ScriptFileExt = ".RSIM-S";
/// The input tables' files, there only for a project whose input tables have rows of their own.
constexpr const char* InputRegisterFileExt = ".RSIM-I";
constexpr const char* DiscreteInputFileExt = ".RSIM-D";
/// The replay series beside the four, present when replay generators have samples.
constexpr const char* ReplayFileExt = ".RSIM-V";

/// The four files of the project at Path (any extension replaced), the project file first.
std::vector<std::string> ProjectFileNames(const std::string& Path);

/// The first of the files an emulator needs to open the project Path (relative to the
/// current folder) that cannot be read: Path itself, then the register and the bit file,
/// then the input tables' files its keys ask for; none when all can.
std::optional<std::string> UnreadableProjectFile(const std::string& Path);
