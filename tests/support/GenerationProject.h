#pragma once
// An emulator project whose every file tells which save wrote it, so that a save cut short
// shows whether the files found after it are of one save or of two. Generation G writes
// TcpIpPort 1000 + G, registers that all hold G (the first one's Info "G"), a bit table
// whose first Info is "G" and the script "-- G".
#include "emulator/core/project/EmulatorProject.h"

#include <cstdint>
#include <filesystem>
#include <string>

class TGenerationProject {
public:
    /// The recent list goes to ConfigFolder, away from the projects.
    explicit TGenerationProject(const std::filesystem::path& ConfigFolder)
        : Recent("Regsim", ConfigFolder)
    {
    }

    /// Fills the tables and settings as generation G with that many registers.
    void Fill(int32_t Generation, int32_t Registers)
    {
        Memory.SetNumRegisters(Registers);
        Memory.SetNumBits(BitCount);
        Project.New();
        for (int32_t regNo = 1; regNo <= Registers; ++regNo)
            Memory.SetRegisterValue(regNo, static_cast<uint16_t>(Generation));
        Memory.SetRegisterCell(1, InfoCol, std::to_string(Generation));
        Memory.SetBitCell(1, BitInfoCol, std::to_string(Generation));
        Settings.TcpIpPort = 1000 + Generation;
        Script = "-- " + std::to_string(Generation);
    }

    /// Opens the project at Path and gives the generation all four files agree on, or -1
    /// with Why telling what differs.
    int32_t OpenedGeneration(const std::string& Path, std::string& Why)
    {
        Project.Open(Path);
        const int32_t generation = Settings.TcpIpPort - 1000;
        const std::string text = std::to_string(generation);
        const int32_t lastRow = Memory.NumRegisters();
        if (Memory.RegisterCell(1, InfoCol) != text)
            Why = "register file of generation " + Memory.RegisterCell(1, InfoCol);
        else if (Memory.RegisterCell(lastRow, ValueCol) != std::to_string(static_cast<uint16_t>(generation)))
            Why = "register file shorter than NumRegisters";
        else if (Memory.BitCell(1, BitInfoCol) != text || Memory.BitRowCount() != BitCount)
            Why = "bit file of generation " + Memory.BitCell(1, BitInfoCol);
        else if (Script != "-- " + text)
            Why = "script " + Script;
        else
            return generation;
        Why = "project file of generation " + text + ", " + Why;
        return -1;
    }

    TEmulatorProject& Commands() { return Project; }

private:
    static constexpr int32_t BitCount = 100;

    TSlaveMemory Memory;
    TSlaveMemory Inputs;
    TSlaveTables Tables { Memory, Inputs };
    TEmulatorSettings Settings;
    TComSettings ComSettings;
    TEventLog EventLog { "ready" };
    std::string Script;
    TRecentList Recent;
    TEmulatorProject Project { Tables, Settings, ComSettings, EventLog, Script, "", Recent, "Regsim" };
};

/// The names in Folder other than the four files of the project "plant".
inline std::vector<std::string> StrayFiles(const std::filesystem::path& Folder)
{
    std::vector<std::string> stray;
    for (const auto& entry : std::filesystem::directory_iterator(Folder)) {
        const std::string name = entry.path().filename().string();
        if (name != "plant.RSIM" && name != "plant.RSIM-R" && name != "plant.RSIM-B" && name != "plant.RSIM-S")
            stray.push_back(name);
    }
    return stray;
}
