// Saves generation projects (support/GenerationProject.h) for tests that cut saves short
// or run them on a full or read-only file system:
//   project_save_helper loop FOLDER FIRST   saves generations FIRST, FIRST+1, ... for ever,
//                                           "ready" before the first, "saved G" after each
//   project_save_helper save FOLDER G REGISTERS   one save; its error on stderr, exit 1
//   project_save_helper check FOLDER        opens the project: "generation G" and exit 0
//                                           when its files agree and nothing else stays
#include "support/GenerationProject.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

// Both counts large, and different, so that a mix of two saves shows in the counts too.
int32_t LoopRegisters(int32_t Generation)
{
    return Generation % 2 == 0 ? 65535 : 65000;
}

int Loop(const std::filesystem::path& Folder, int32_t First)
{
    TGenerationProject project(Folder / ".." / "config");
    std::puts("ready");
    std::fflush(stdout);
    for (int32_t generation = First;; ++generation) {
        project.Fill(generation, LoopRegisters(generation));
        project.Commands().Save((Folder / "plant").string());
        std::printf("saved %d\n", generation);
        std::fflush(stdout);
    }
}

int Check(const std::filesystem::path& Folder)
{
    TGenerationProject project(Folder / ".." / "config");
    std::string why;
    const int32_t generation = project.OpenedGeneration((Folder / "plant.RSIM").string(), why);
    if (generation < 0) {
        std::printf("mixed: %s\n", why.c_str());
        return 2;
    }
    std::printf("generation %d\n", generation);
    for (const std::string& name : StrayFiles(Folder))
        std::printf("stray file %s\n", name.c_str());
    return StrayFiles(Folder).empty() ? 0 : 2;
}

} // namespace

int main(int Argc, char** Argv)
{
    const std::string command = Argc > 2 ? Argv[1] : "";
    try {
        const std::filesystem::path folder = Argc > 2 ? Argv[2] : "";
        if (command == "loop" && Argc == 4)
            return Loop(folder, std::stoi(Argv[3]));
        if (command == "save" && Argc == 5) {
            TGenerationProject project(folder / ".." / "config");
            project.Fill(std::stoi(Argv[3]), std::stoi(Argv[4]));
            project.Commands().Save((folder / "plant").string());
            return 0;
        }
        if (command == "check" && Argc == 3)
            return Check(folder);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: project_save_helper loop|save|check FOLDER ...\n");
    return 64;
}
