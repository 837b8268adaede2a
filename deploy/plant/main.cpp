// regplant: a dispatcher project as Kubernetes manifests of a plant of headless emulators.
#include "common/base/CommandLineParser.h"
#include "common/base/Paths.h"
#include "common/base/Translation.h"
#include "common/base/Version.h"
#include "common/files/TextFile.h"
#include "deploy/plant/core/PlantCommandLine.h"
#include "deploy/plant/core/PlantManifests.h"
#include "dispatcher/core/DispatcherProject.h"
#include "dispatcher/core/UnitTableFile.h"

#include <cstdio>
#include <exception>

// Exit status 2 stands for a command line that cannot be understood, 1 for a failure while reading
// the table, making the manifests or writing them.
int main(int argc, char** argv)
{
    SetupTranslation("regplant");
    TPlantCommandLine options;
    try {
        options = ParsePlantCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const ECommandLineError& e) {
        std::fprintf(stderr, "regplant: %s\n", e.what());
        return 2;
    }
    // When both are asked for, the version wins over the help; neither gets as far as reading the
    // project.
    if (options.Version) {
        std::puts("regplant " REGSIM_VERSION);
        return 0;
    }
    if (options.Help) {
        std::fputs(PlantCommandLineUsage().c_str(), stdout);
        return 0;
    }
    try {
        // The rows as the dispatcher runs them: paths cut as the table keeps them, in unit order.
        TUnitTable table;
        // The table is looked for beside the project, under the same name with UnitTableExt as its
        // extension.
        table.Load(ReadUnitTableFile(ChangeFileExt(options.Project, UnitTableExt)));
        const std::string manifests
            = PlantManifests(MakePlant(options.Project, table.Rows(), options.Claim), options.Image);
        // The text is complete before any of it is written, so a table that fails to load leaves
        // an existing output file as it was.
        if (options.Output.empty())
            std::fwrite(manifests.data(), 1, manifests.size(), stdout);
        else
            WriteFileAtomic(options.Output, manifests);
        return std::fflush(stdout) == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "regplant: %s\n", e.what());
        return 1;
    }
}
