#pragma once
// A plant: the emulators of a dispatcher project's unit table, one per row that has a
// unit, each with the row's emulator project and unit, ready to be written as manifests.
//
// The projects travel one of two ways. By default each project's files go into a
// ConfigMap of their own (rows naming the same project share it), mounted at /projects.
// With a claim, the pods mount that volume at /projects instead, and the table's paths,
// which must then be relative and stay below the current folder, name the projects on it:
// the folder is copied to the volume as it is.
#include "dispatcher/core/UnitTable.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

/// A table that cannot become a plant; what() says which row and why.
class EPlantError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Where the pods find the projects.
constexpr const char* PlantProjectFolder = "/projects";

/// Largest content of one ConfigMap (Kubernetes refuses more than 1 MiB).
constexpr size_t MaxConfigMapBytes = 1000 * 1000;

/// The files of one emulator project, as a ConfigMap holds them.
struct TPlantProject {
    std::string Name; ///< the ConfigMap's name
    std::vector<std::pair<std::string, std::string>> Files; ///< key (file name) and content
};

/// One emulator: a Deployment of one pod and the Service in front of it.
struct TPlantEmulator {
    std::string Name; ///< of the Deployment, its pod's label and the Service
    int32_t Unit = 1;
    std::string ProjectFile; ///< the .RSIM file in the container
    std::string ConfigMap; ///< the ConfigMap with the project; empty with a claim
};

struct TPlant {
    std::string Name; ///< prefix of every object's name, and the part-of label
    std::string Claim; ///< the volume with the projects; empty for ConfigMaps
    std::vector<TPlantProject> Projects;
    std::vector<TPlantEmulator> Emulators;
};

/// The plant named after the project file ProjectFileName with the emulators of Rows
/// (in table order), reading the projects from the current folder. Throws EPlantError
/// for a row whose unit is no Modbus unit, a project too large for a ConfigMap, a path
/// that leaves the claim's folder and a table without emulators; EFileError for a
/// project file that cannot be read.
TPlant MakePlant(const std::string& ProjectFileName, const std::vector<TUnitRow>& Rows, const std::string& Claim);
