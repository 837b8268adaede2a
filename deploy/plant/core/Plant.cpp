/*
 * Builds a plant from the rows of a unit table and loads the projects they name. MakePlant walks
 * the rows in order. Without a claim, the first row naming a project has ReadProject load its
 * files, and later rows find it again through a map from absolute path to index. With a claim,
 * ClaimPath just checks the path and its files, and Projects stays empty. An unusable row throws,
 * so the caller gets a whole plant or none.
 */
#include "deploy/plant/core/Plant.h"

#include "common/base/Paths.h"
#include "common/base/Translation.h"
#include "common/files/TextFile.h"
#include "deploy/plant/core/KubernetesNames.h"

#include <array>
#include <filesystem>
#include <map>
#include <set>

namespace {

namespace fs = std::filesystem;

// Room for "-unit-255" and a number telling rows of the same unit apart.
constexpr size_t MaxPlantNameChars = 40;
// Leaves room for the plant's name and a number telling projects of the same name apart.
constexpr size_t MaxProjectNameChars = 18;

// The emulator reads the settings and both tables; the script is optional.
constexpr std::array<const char*, 3> RequiredExtensions { ".RSIM", ".RSIM-R", ".RSIM-B" };
constexpr const char* ScriptExtension = ".RSIM-S";

// Rows count from 1 in messages, and rows without a unit count too, so the number matches the
// row's place in the table.
std::string RowText(size_t Row, const TUnitRow& Unit)
{
    return Format(Tr("row %zu (unit %s, %s)"), Row + 1, UnitText(Unit.Unit).c_str(), Unit.ConfigFile.c_str());
}

TPlantProject ReadProject(const std::string& Path, const std::string& Name, const std::string& Row)
{
    TPlantProject project { Name, {} };
    size_t bytes = 0;
    auto add = [&](const std::string& File) {
        project.Files.emplace_back(ConfigMapKey(fs::path(File).filename().string()), ReadFileBytes(File));
        bytes += project.Files.back().second.size();
    };
    // The order matters: the .RSIM file goes in first, and MakePlant takes Files.front() as the
    // file the emulator opens.
    for (const char* extension : RequiredExtensions)
        add(ChangeFileExt(Path, extension));
    if (const std::string script = ChangeFileExt(Path, ScriptExtension); fs::exists(script))
        add(script);
    // The sum is of raw bytes, before Base64: three files of 400000 bytes make 1200000 and are
    // refused.
    if (bytes > MaxConfigMapBytes)
        throw EPlantError(Format(Tr("%s: the project's files hold %zu bytes, more than a ConfigMap takes (%zu); put "
                                    "the projects on a volume (--claim)"),
            Row.c_str(), bytes, MaxConfigMapBytes));
    return project;
}

// The row's path as it lies below the claim's folder, which is the current one.
std::string ClaimPath(const std::string& Path, const std::string& Row)
{
    // Normalizing moves any remaining ".." to the front, so testing the first part is enough:
    // "a/../b" becomes "b" and passes, "a/../../b" becomes "../b" and is refused.
    const fs::path relative = fs::path(Path).lexically_normal();
    if (relative.is_absolute() || relative.empty() || *relative.begin() == "..")
        throw EPlantError(
            Format(Tr("%s: with --claim every project path must lie below the current folder"), Row.c_str()));
    for (const char* extension : RequiredExtensions)
        if (!fs::is_regular_file(ChangeFileExt(Path, extension)))
            throw EPlantError(Format(Tr("%s: no file '%s'"), Row.c_str(), ChangeFileExt(Path, extension).c_str()));
    return relative.generic_string();
}

} // namespace

TPlant MakePlant(const std::string& ProjectFileName, const std::vector<TUnitRow>& Rows, const std::string& Claim)
{
    TPlant plant;
    plant.Name = DnsLabel(BaseNameWithoutExt(ProjectFileName), MaxPlantNameChars, "plant");
    plant.Claim = Claim;
    std::set<std::string> emulatorNames;
    std::set<std::string> projectNames;
    std::map<fs::path, size_t> projectOf; // by absolute path: rows naming one project share it
    for (size_t row = 0; row < Rows.size(); ++row) {
        const TUnitRow& unitRow = Rows[row];
        // As the dispatcher does: a row without a unit gets no emulator.
        if (!unitRow.Unit)
            continue;
        const std::string rowText = RowText(row, unitRow);
        if (*unitRow.Unit < 0 || *unitRow.Unit > 255)
            throw EPlantError(Format(Tr("%s: the unit is not a Modbus unit (0 to 255)"), rowText.c_str()));
        TPlantEmulator emulator;
        // Two rows with unit 5 in a plant named "mill" become "mill-unit-5" and "mill-unit-5-2".
        emulator.Name = UniqueName(plant.Name + "-unit-" + std::to_string(*unitRow.Unit), emulatorNames);
        emulator.Unit = *unitRow.Unit;
        const std::string& path = unitRow.ConfigFile;
        const std::string projectFile = ChangeFileExt(path, RequiredExtensions[0]);
        if (!Claim.empty()) {
            emulator.ProjectFile = std::string(PlantProjectFolder) + "/" + ClaimPath(projectFile, rowText);
        } else {
            // Different spellings of one path must give one key: "a/x.RSIM" and "./a/x.RSIM" share
            // a ConfigMap.
            const fs::path key = fs::absolute(projectFile).lexically_normal();
            auto known = projectOf.find(key);
            if (known == projectOf.end()) {
                // At most 40 + 1 + 18 = 59 characters, which leaves four of a label's 63 for a
                // suffix such as "-2".
                const std::string name
                    = UniqueName(plant.Name + "-" + DnsLabel(BaseNameWithoutExt(path), MaxProjectNameChars, "project"),
                        projectNames);
                plant.Projects.push_back(ReadProject(path, name, rowText));
                // An index is kept, not a pointer, because a later push_back may move the
                // projects. For the same reason the reference below is good for this pass of the
                // loop only.
                known = projectOf.emplace(key, plant.Projects.size() - 1).first;
            }
            const TPlantProject& project = plant.Projects[known->second];
            emulator.ConfigMap = project.Name;
            emulator.ProjectFile = std::string(PlantProjectFolder) + "/" + project.Files.front().first;
        }
        plant.Emulators.push_back(emulator);
    }
    if (plant.Emulators.empty())
        throw EPlantError(Tr("No row of the unit table has a unit: the plant would have no emulator"));
    return plant;
}
