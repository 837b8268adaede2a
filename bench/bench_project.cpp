// Opening and saving a project with the largest tables Modbus addresses: 65535 registers
// (65537 register-file lines) and 65535 bits.
#include "emulator/core/project/EmulatorProject.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace {

// The emulator's objects around one project, with its files in a temporary folder.
struct TLargeProject {
    TLargeProject()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "regsim-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder");
        Folder = pattern;
        Memory.SetNumRegisters(65535);
        Memory.SetNumBits(65535);
        Project.New();
        for (int32_t reg = 1; reg <= 65535; reg += 2) {
            Memory.SetRegisterDValue(reg, static_cast<uint32_t>(reg) * 40503u);
            Memory.SetRegisterCell(reg, InfoCol, "Tank " + std::to_string(reg) + "; level [mm]");
        }
        for (int32_t bit = 1; bit <= 65535; bit += 3)
            Memory.SetBitValue(bit, true);
        Project.Save((Folder / "large").string());
    }
    ~TLargeProject()
    {
        std::error_code ec;
        std::filesystem::remove_all(Folder, ec);
    }

    std::filesystem::path Folder;
    TSlaveMemory Memory;
    TEmulatorSettings Settings;
    TComSettings ComSettings;
    TEventLog EventLog { "Regsim" };
    std::string Script;
    TRecentList Recent { "Regsim", Folder / "config" };
    TEmulatorProject Project { Memory, Settings, ComSettings, EventLog, Script, "", Recent, "Regsim" };
};

TLargeProject& Large()
{
    static TLargeProject project;
    return project;
}

void BM_OpenProject65535Registers(benchmark::State& State)
{
    TLargeProject& large = Large();
    const std::string path = (large.Folder / "large.RSIM").string();
    for (auto _ : State)
        large.Project.Open(path);
    State.counters["RegisterRows"] = large.Memory.RegisterRowCount();
}
BENCHMARK(BM_OpenProject65535Registers)->Unit(benchmark::kMillisecond);

void BM_SaveProject65535Registers(benchmark::State& State)
{
    TLargeProject& large = Large();
    const std::string path = (large.Folder / "copy.RSIM").string();
    for (auto _ : State)
        large.Project.Save(path);
}
BENCHMARK(BM_SaveProject65535Registers)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
