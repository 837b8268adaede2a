// Opening and saving a project with the largest tables Modbus addresses: 65535 registers
// (65537 register-file lines) and 65535 bits; and opening table files of the largest size
// read (64 MiB) of one-character lines, which must cost no more than the rows kept.
#include "common/files/FileSet.h"
#include "common/files/TextFile.h"
#include "emulator/core/project/EmulatorProject.h"
#include "support/ProcessMemory.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

std::filesystem::path MakeTempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "regsim-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    return pattern;
}

// The emulator's objects around one project, with its files in a temporary folder.
struct TProjectBench {
    TProjectBench() = default;
    ~TProjectBench()
    {
        std::error_code ec;
        std::filesystem::remove_all(Folder, ec);
    }
    TProjectBench(const TProjectBench&) = delete;
    TProjectBench& operator=(const TProjectBench&) = delete;

    const std::filesystem::path Folder = MakeTempFolder();
    TSlaveMemory Memory;
    TSlaveMemory Inputs;
    TSlaveTables Tables { Memory, Inputs };
    TEmulatorSettings Settings;
    TComSettings ComSettings;
    TEventLog EventLog { "Regsim" };
    std::string Script;
    TRecentList Recent { "Regsim", Folder / "config" };
    TEmulatorProject Project { Tables, Settings, ComSettings, EventLog, Script, "", Recent, "Regsim" };
};

// Full tables of every register and bit, saved as "large".
TProjectBench& Large()
{
    static TProjectBench large;
    static const bool saved = [] {
        large.Memory.SetNumRegisters(65535);
        large.Memory.SetNumBits(65535);
        large.Project.New();
        for (int32_t reg = 1; reg <= 65535; reg += 2) {
            large.Memory.SetRegisterDValue(reg, static_cast<uint32_t>(reg) * 40503u);
            large.Memory.SetRegisterCell(reg, InfoCol, "Tank " + std::to_string(reg) + "; level [mm]");
        }
        for (int32_t bit = 1; bit <= 65535; bit += 3)
            large.Memory.SetBitValue(bit, true);
        large.Project.Save((large.Folder / "large").string());
        return true;
    }();
    (void)saved;
    return large;
}

// The large project with input registers and discrete inputs of their own, as full as its
// holding registers and coils, saved as "four": six files.
TProjectBench& FourTables()
{
    static TProjectBench four;
    static const bool saved = [] {
        four.Memory.SetNumRegisters(65535);
        four.Memory.SetNumBits(65535);
        four.Project.New();
        four.Project.SetInputTables(TInputRegisterMode::Own, 65535, TDiscreteInputMode::Own, 65535);
        for (int32_t reg = 1; reg <= 65535; reg += 2) {
            four.Memory.SetRegisterDValue(reg, static_cast<uint32_t>(reg) * 40503u);
            four.Memory.SetRegisterCell(reg, InfoCol, "Tank " + std::to_string(reg) + "; level [mm]");
            four.Inputs.SetRegisterDValue(reg, static_cast<uint32_t>(reg) * 7919u);
            four.Inputs.SetRegisterCell(reg, InfoCol, "Flow " + std::to_string(reg));
        }
        for (int32_t bit = 1; bit <= 65535; bit += 3) {
            four.Memory.SetBitValue(bit, true);
            four.Inputs.SetBitValue(bit + 1, true);
        }
        four.Project.Save((four.Folder / "four").string());
        return true;
    }();
    (void)saved;
    return four;
}

// Register and bit files of 64 MiB, each line one character, saved as "huge".
TProjectBench& Huge()
{
    static TProjectBench huge;
    static const bool written = [] {
        std::string lines;
        lines.reserve(64 * 1024 * 1024);
        while (lines.size() + 3 <= 64 * 1024 * 1024)
            lines += "1\r\n";
        for (const char* ext : { ".RSIM-R", ".RSIM-B" })
            std::ofstream(huge.Folder / (std::string("huge") + ext), std::ios::binary) << lines;
        std::ofstream(huge.Folder / "huge.RSIM", std::ios::binary)
            << "[Project]\r\nNumRegisters=65535\r\nNumBits=65535\r\n";
        return true;
    }();
    (void)written;
    return huge;
}

void BM_OpenProject65535Registers(benchmark::State& State)
{
    TProjectBench& large = Large();
    const std::string path = (large.Folder / "large.RSIM").string();
    for (auto _ : State)
        large.Project.Open(path);
    State.counters["RegisterRows"] = large.Memory.RegisterRowCount();
}
BENCHMARK(BM_OpenProject65535Registers)->Unit(benchmark::kMillisecond);

// Target: under 0.5 s for the four full tables.
void BM_OpenProjectOfFourFullTables(benchmark::State& State)
{
    TProjectBench& four = FourTables();
    const std::string path = (four.Folder / "four.RSIM").string();
    for (auto _ : State)
        four.Project.Open(path);
    if (four.Inputs.RegisterRowCount() != 65536 || four.Inputs.BitRowCount() != 65535)
        State.SkipWithError("the input tables were not opened whole");
    State.counters["InputRegisterRows"] = four.Inputs.RegisterRowCount();
    State.counters["DiscreteInputRows"] = four.Inputs.BitRowCount();
}
BENCHMARK(BM_OpenProjectOfFourFullTables)->Unit(benchmark::kMillisecond);

void BM_SaveProject65535Registers(benchmark::State& State)
{
    TProjectBench& large = Large();
    const std::string path = (large.Folder / "copy.RSIM").string();
    for (auto _ : State)
        large.Project.Save(path);
}
BENCHMARK(BM_SaveProject65535Registers)->Unit(benchmark::kMillisecond);

// The four files of the large project as a save writes them.
std::vector<TFileContent> LargeFiles(const std::filesystem::path& Folder)
{
    TProjectBench& large = Large();
    std::vector<TFileContent> files;
    for (const std::string& name : ProjectFileNames((large.Folder / "large").string()))
        files.push_back({ (Folder / std::filesystem::path(name).filename()).string(), FileBytes(name) });
    return files;
}

// The writing alone, as a save does it now: the four files as a whole (temporaries, a
// journal, renames, each synced), the cleanup of a cut save included.
void BM_WriteProjectFilesAsAWhole(benchmark::State& State)
{
    TProjectBench& large = Large();
    const std::vector<TFileContent> files = LargeFiles(large.Folder / "whole");
    std::filesystem::create_directory(large.Folder / "whole");
    for (auto _ : State) {
        const TFileSetLock lock(ProjectFileNames(files[0].FileName));
        WriteFileSet(lock, files);
    }
}
BENCHMARK(BM_WriteProjectFilesAsAWhole)->Unit(benchmark::kMillisecond);

// The writing alone, as a save did it before: each file replaced by its own synced
// temporary in turn, the project file twice (its settings, then its serial section).
void BM_WriteProjectFilesOneByOne(benchmark::State& State)
{
    TProjectBench& large = Large();
    const std::vector<TFileContent> files = LargeFiles(large.Folder / "each");
    std::filesystem::create_directory(large.Folder / "each");
    for (auto _ : State) {
        WriteFileAtomic(files[0].FileName, files[0].Bytes);
        for (const TFileContent& file : files)
            WriteFileAtomic(file.FileName, file.Bytes);
    }
}
BENCHMARK(BM_WriteProjectFilesOneByOne)->Unit(benchmark::kMillisecond);

// Target: within a second, the peak memory near what the kept rows need, far below the
// files' size.
void BM_OpenTableFilesOf64MiB(benchmark::State& State)
{
    TProjectBench& huge = Huge();
    const std::string path = (huge.Folder / "huge.RSIM").string();
    const double before = StatusMiB("VmRSS");
    ResetPeakMemory();
    for (auto _ : State)
        huge.Project.Open(path);
    State.counters["RegisterRows"] = huge.Memory.RegisterRowCount();
    State.counters["BitRows"] = huge.Memory.BitRowCount();
    State.counters["RssBeforeMiB"] = before;
    State.counters["PeakRssMiB"] = StatusMiB("VmHWM");
}
BENCHMARK(BM_OpenTableFilesOf64MiB)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
