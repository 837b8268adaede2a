#include "emulator/core/project/EmulatorProject.h"

#include "common/base/Errors.h"
#include "common/base/Paths.h"
#include "common/base/Translation.h"
#include "common/files/CsvLine.h"
#include "common/files/FileSet.h"
#include "common/files/IniFile.h"
#include "common/files/TemporaryFile.h"
#include "common/files/TextFile.h"
#include "common/files/TextLineReader.h"
#include "common/files/TextLines.h"
#include "common/net/ConnectionCapKeys.h"
#include "emulator/core/project/GeneratorSection.h"
#include "emulator/core/project/SimulationSection.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

namespace {

constexpr const char* Section = "Project";

// The bit table keeps every line of its file, up to a row for each bit address.
constexpr size_t MaxBitRows = 65536;

// The rows of a table file below its header line, at most MaxRows, each cut to the
// table's columns. Read line by line and stopped there, so a huge file costs no more
// memory than the rows kept.
std::vector<std::vector<std::string>> ReadTableFile(const std::string& FileName, size_t Columns, size_t MaxRows)
{
    TTextLineReader file(FileName);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    if (!file.Next(line))
        return rows;
    while (rows.size() < MaxRows && file.Next(line))
        rows.push_back(SplitTableLine(line, Columns));
    return rows;
}

std::string TableFileBytes(const std::vector<std::string>& Captions, int32_t Rows,
    const std::function<std::vector<std::string>(int32_t Row)>& RowCells)
{
    std::vector<std::string> lines;
    lines.reserve(static_cast<size_t>(Rows) + 1);
    lines.push_back(JoinTableLine(Captions));
    for (int32_t row = 1; row <= Rows; ++row)
        lines.push_back(JoinTableLine(RowCells(row)));
    return TextLinesBytes(lines);
}

// The script and replay files are read only when they are there; a name that cannot even
// be looked at (a loop of links, a folder without access) is an error like any other file's.
bool OptionalFileExists(const std::string& FileName)
{
    struct stat status { };
    if (stat(FileName.c_str(), &status) == 0)
        return true;
    if (errno == ENOENT)
        return false;
    ThrowReadError(FileName, SystemReason(errno));
}

std::string JoinScriptLines(const std::vector<std::string>& Lines)
{
    std::string text;
    for (size_t i = 0; i < Lines.size(); ++i) {
        if (i > 0)
            text += '\n';
        text += Lines[i];
    }
    return text;
}

} // namespace

TProjectCommands ProjectCommands(TProjectState State, bool Running)
{
    const bool open = State == TProjectState::Open;
    TProjectCommands commands;
    commands.Open = !open;
    commands.New = !open;
    commands.Close = open && !Running;
    commands.Save = open && !Running;
    commands.Config = open && !Running;
    commands.Script = open && !Running;
    commands.RunStop = open;
    commands.TableArea = open;
    return commands;
}

std::vector<std::string> RegisterCaptions()
{
    return { Tr("No"), Tr("Value"), Tr("Word"), Tr("DWord"), Tr("Float"), Tr("Hex"), Tr("Binary"), Tr("Info") };
}

std::vector<std::string> BitCaptions()
{
    return { Tr("No"), Tr("Binary"), Tr("Info") };
}

TEmulatorProject::TEmulatorProject(TSlaveMemory& Memory, TEmulatorSettings& Settings, TComSettings& ComSettings,
    TEventLog& EventLog, std::string& ScriptText, std::string DefaultScript, TRecentList& RecentList,
    std::string FormName)
    : Memory(Memory)
    , Settings(Settings)
    , ComSettings(ComSettings)
    , EventLog(EventLog)
    , ScriptText(ScriptText)
    , DefaultScript(std::move(DefaultScript))
    , RecentList(RecentList)
    , FormName(std::move(FormName))
{
}

void TEmulatorProject::New()
{
    ProjectState = TProjectState::Open;
    Memory.FillRegisters(true, 0);
    Memory.FillBits(true, 0);
    Settings.ScriptEnabled = false;
    Settings.GatewayEnabled = false;
    Settings.Generators = {};
    Settings.Replay = {};
    EventLog.RestoreInitialText();
    ScriptText = DefaultScript;
}

void TEmulatorProject::Open(const std::string& Path)
{
    OpenName = Path;
    Open();
}

void TEmulatorProject::Open()
{
    // Held while the files are read, so a save of the same project in another program
    // is seen whole or not at all; a save cut short is completed or removed first.
    const TFileSetLock lock(ProjectFileNames(OpenName));
    const std::string projectFile = ChangeFileExt(OpenName, ProjectFileExt);
    ReadSettings(projectFile);
    LoadComSettings(ComSettings, projectFile);

    // N registers and the spare row, whatever the file held.
    const auto registerRows = static_cast<size_t>(Memory.NumRegisters()) + 1;
    Memory.LoadRegisterRows(ReadTableFile(ChangeFileExt(OpenName, RegisterFileExt), RegisterColCount, registerRows));
    Memory.SetRegisterRowCount(static_cast<int32_t>(registerRows));
    // The bit table keeps one row per line of its file, more than NumBits included: all of
    // them show, while NumBits still bounds what masters and the script reach.
    Memory.LoadBitRows(ReadTableFile(ChangeFileExt(OpenName, BitFileExt), BitColCount, MaxBitRows));

    const std::string scriptFile = ChangeFileExt(OpenName, ScriptFileExt);
    if (OptionalFileExists(scriptFile))
        ScriptText = JoinScriptLines(ReadTextLines(scriptFile));
    const std::string replayFile = ChangeFileExt(OpenName, ReplayFileExt);
    Settings.Replay = OptionalFileExists(replayFile) ? ParseReplaySeries(ReadTextLines(replayFile)) : TReplaySeries {};

    ProjectState = TProjectState::Open;
    SaveName = OpenName;
    RefreshTitle();
    AddToRecentList();
}

void TEmulatorProject::Save(const std::string& FileName)
{
    // The four files are made in memory and replace the old ones as a whole: a save cut
    // short at any point leaves the old project or the new one, never a mix.
    std::vector<std::string> files = ProjectFileNames(FileName);
    if (!Settings.Replay.empty())
        files.push_back(ChangeFileExt(FileName, ReplayFileExt));
    const TFileSetLock lock(files);
    TIniFile ini(files[0]);
    WriteSettings(ini);
    StoreComSettings(ComSettings, ini);
    std::vector<TFileContent> contents { { files[0], ini.Text() },
        { files[1],
            TableFileBytes(RegisterCaptions(), Memory.RegisterRowCount(),
                [this](int32_t Row) { return Memory.RegisterRow(Row); }) },
        { files[2],
            TableFileBytes(BitCaptions(), Memory.BitRowCount(), [this](int32_t Row) { return Memory.BitRow(Row); }) },
        { files[3], TextLinesBytes(SplitLines(ScriptText)) } };
    if (!Settings.Replay.empty())
        contents.push_back({ files[4], ReplaySeriesText(Settings.Replay) });
    WriteFileSet(lock, contents);

    OpenName = FileName;
    SaveName = FileName;
    RefreshTitle();
    AddToRecentList();
}

void TEmulatorProject::Close()
{
    ProjectState = TProjectState::None;
    Memory.ClearRegisterTable();
    Memory.ClearBitTable();
    CurrentTitle = FormName;
    EventLog.RestoreInitialText();
}

void TEmulatorProject::RefreshTitle()
{
    CurrentTitle
        = Format(Tr("%s - %d - %s"), BaseNameWithoutExt(OpenName).c_str(), Settings.ModbusSlave, FormName.c_str());
}

void TEmulatorProject::ReadSettings(const std::string& ProjectFile)
{
    // Each value takes effect as it is read, so a bad value leaves the ones before it set.
    const TIniFile ini(ProjectFile);
    Settings.TcpIpPort = ini.ReadInteger(Section, "TcpIpPort", 502);
    Settings.ModbusSlave = ini.ReadInteger(Section, "ModbusSlave", 1);
    // The memory holds the counts to what a Modbus address reaches (a file may ask for more).
    Memory.SetNumRegisters(ini.ReadInteger(Section, "NumRegisters", 1000));
    Memory.SetNumBits(ini.ReadInteger(Section, "NumBits", 1000));
    Settings.ScriptEnabled = ini.ReadBool(Section, "ScriptEnabled", false);
    Settings.GatewayEnabled = ini.ReadBool(Section, "GatewayEnabled", false);
    Settings.Connections = ReadConnectionCap(ini, Section);
    TWordOrder order = TWordOrder::LowWordFirst;
    ReadSimulationSection(ini, Settings.Simulation, order);
    Memory.SetWordOrder(order);
    ReadGeneratorSection(ini, Settings.Generators);
}

void TEmulatorProject::WriteSettings(TIniFile& Ini) const
{
    Ini.WriteInteger(Section, "TcpIpPort", Settings.TcpIpPort);
    Ini.WriteInteger(Section, "ModbusSlave", Settings.ModbusSlave);
    Ini.WriteInteger(Section, "NumRegisters", Memory.NumRegisters());
    Ini.WriteInteger(Section, "NumBits", Memory.NumBits());
    Ini.WriteBool(Section, "ScriptEnabled", Settings.ScriptEnabled);
    Ini.WriteBool(Section, "GatewayEnabled", Settings.GatewayEnabled);
    WriteConnectionCap(Ini, Section, Settings.Connections);
    WriteSimulationSection(Ini, Settings.Simulation, Memory.WordOrder());
    WriteGeneratorSection(Ini, Settings.Generators);
}

void TEmulatorProject::AddToRecentList()
{
    // Last of the command: the project is open or saved whatever becomes of the list. A
    // list that cannot be stored (a folder without write access, its lock held too long by
    // emulators starting side by side) is told in the log and fails nothing. Absolute, so
    // the entry opens from any folder.
    const std::string path = ChangeFileExt(OpenName, "");
    try {
        RecentList.Add(path.empty() ? path : std::filesystem::absolute(path).lexically_normal().string());
    } catch (const EFileError& Error) {
        EventLog.Log(Format(Tr("Recent projects list not stored: %s"), Error.what()));
    }
}
