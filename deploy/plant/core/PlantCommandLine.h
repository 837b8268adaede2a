#pragma once
// Options of `regplant`: the dispatcher project to turn into a plant, and what the
// manifests name.
#include <string>
#include <vector>

struct TPlantCommandLine {
    bool Help = false;
    bool Version = false;
    std::string Image; ///< --image: the image the pods run
    std::string Claim; ///< --claim: the volume with the projects, instead of ConfigMaps
    std::string Output; ///< --output: the file to write; empty for standard output
    std::string Project; ///< PROJECT.RRLY
};

/// Parses argv (without argv[0]). Throws ECommandLineError for unknown options, bad
/// values and a missing or extra project.
TPlantCommandLine ParsePlantCommandLine(const std::vector<std::string>& Args);

/// The usage text printed by --help.
std::string PlantCommandLineUsage();
