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
#include "emulator/core/project/DeviceMapSection.h"
#include "emulator/core/project/GeneratorSection.h"
#include "emulator/core/project/IdentificationSection.h"
#include "emulator/core/project/ServedFunctions.h"
#include "emulator/core/project/SimulationSection.h"
#include "modbus/server/SecuritySection.h"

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

// The four files and the input tables' two: a save of either kind of project is
// completed or cleaned up by the next open or save.
std::vector<std::string> LockedFileNames(const std::string& Path)
{
    std::vector<std::string> files = ProjectFileNames(Path);
    files.push_back(ChangeFileExt(Path, InputRegisterFileExt));
    files.push_back(ChangeFileExt(Path, DiscreteInputFileExt));
    files.push_back(ChangeFileExt(Path, ReplayFileExt));
    return files;
}

std::string RegisterFileBytes(const TSlaveMemory& Memory)
{
    return TableFileBytes(
        RegisterCaptions(), Memory.RegisterRowCount(), [&](int32_t Row) { return Memory.RegisterRow(Row); });
}

std::string BitFileBytes(const TSlaveMemory& Memory)
{
    return TableFileBytes(BitCaptions(), Memory.BitRowCount(), [&](int32_t Row) { return Memory.BitRow(Row); });
}

// A register file fills N registers and the spare row, whatever it holds; a bit file
// keeps one row per line, more than NumBits included: all of them show, while NumBits
// still bounds what masters and the script reach.
void LoadRegisterFile(TSlaveMemory& Memory, const std::string& FileName)
{
    const auto registerRows = static_cast<size_t>(Memory.NumRegisters()) + 1;
    Memory.LoadRegisterRows(ReadTableFile(FileName, RegisterColCount, registerRows));
    Memory.SetRegisterRowCount(static_cast<int32_t>(registerRows));
}

void LoadBitFile(TSlaveMemory& Memory, const std::string& FileName)
{
    Memory.LoadBitRows(ReadTableFile(FileName, BitColCount, MaxBitRows));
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

TEmulatorProject::TEmulatorProject(TSlaveTables& Tables, TEmulatorSettings& Settings, TComSettings& ComSettings,
    TEventLog& EventLog, std::string& ScriptText, std::string DefaultScript, TRecentList& RecentList,
    std::string FormName)
    : Tables(Tables)
    , Memory(Tables.Outputs)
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
    FillInputTables(true);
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
    const TFileSetLock lock(LockedFileNames(OpenName));
    const std::string projectFile = ChangeFileExt(OpenName, ProjectFileExt);
    ReadSettings(projectFile);
    LoadComSettings(ComSettings, projectFile);

    LoadRegisterFile(Memory, ChangeFileExt(OpenName, RegisterFileExt));
    LoadBitFile(Memory, ChangeFileExt(OpenName, BitFileExt));
    LoadInputTables();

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
    const std::vector<std::string> files = LockedFileNames(FileName);
    const TFileSetLock lock(files);
    TIniFile ini(files[0]);
    WriteSettings(ini);
    StoreComSettings(ComSettings, ini);
    std::vector<TFileContent> contents { { files[0], ini.Text() }, { files[1], RegisterFileBytes(Memory) },
        { files[2], BitFileBytes(Memory) }, { files[3], TextLinesBytes(SplitLines(ScriptText)) } };
    // The input tables' files are written only for tables of their own: a project without
    // them is saved as four files, as ever.
    Tables.MatchByteOrder();
    if (Tables.InputRegisters() == TInputRegisterMode::Own)
        contents.push_back({ files[4], RegisterFileBytes(Tables.Inputs) });
    if (Tables.DiscreteInputs() == TDiscreteInputMode::Own)
        contents.push_back({ files[5], BitFileBytes(Tables.Inputs) });
    if (!Settings.Replay.empty())
        contents.push_back({ files[6], ReplaySeriesText(Settings.Replay) });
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
    Tables.Inputs.ClearRegisterTable();
    Tables.Inputs.ClearBitTable();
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
    Settings.UdpEnabled = ini.ReadBool(Section, "UdpEnabled", false);
    Settings.Connections = ReadConnectionCap(ini, Section);
    ReadDeviceMap(ini, Tables, Settings.AccessMap);
    TByteOrder order = TByteOrder::CDAB;
    ReadSimulationSection(ini, Settings.Simulation, order);
    Memory.SetByteOrder(order);
    Tables.MatchByteOrder();
    Settings.Security = ReadSecuritySection(ini);
    Settings.Functions = ReadServedFunctions(ini, Section);
    Settings.Identity = ReadIdentificationSection(ini);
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
    // Only where it is used or was there: a project without UDP saves as it always did.
    if (Settings.UdpEnabled || Ini.ValueExists(Section, "UdpEnabled"))
        Ini.WriteBool(Section, "UdpEnabled", Settings.UdpEnabled);
    WriteConnectionCap(Ini, Section, Settings.Connections);
    WriteDeviceMap(Ini, Tables, Settings.AccessMap);
    WriteSimulationSection(Ini, Settings.Simulation, Memory.ByteOrder());
    WriteSecuritySection(Ini, Settings.Security);
    WriteServedFunctions(Ini, Section, Settings.Functions);
    WriteIdentificationSection(Ini, Settings.Identity);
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

void TEmulatorProject::LoadInputTables()
{
    // A table that is not its own keeps no rows, so nothing stale shows or saves later.
    if (Tables.InputRegisters() == TInputRegisterMode::Own)
        LoadRegisterFile(Tables.Inputs, ChangeFileExt(OpenName, InputRegisterFileExt));
    else
        Tables.Inputs.ClearRegisterTable();
    if (Tables.DiscreteInputs() == TDiscreteInputMode::Own)
        LoadBitFile(Tables.Inputs, ChangeFileExt(OpenName, DiscreteInputFileExt));
    else
        Tables.Inputs.ClearBitTable();
}

void TEmulatorProject::FillInputTables(bool Clear)
{
    if (Tables.InputRegisters() == TInputRegisterMode::Own)
        Tables.Inputs.FillRegisters(Clear, 0);
    else
        Tables.Inputs.ClearRegisterTable();
    if (Tables.DiscreteInputs() == TDiscreteInputMode::Own)
        Tables.Inputs.FillBits(Clear, 0);
    else
        Tables.Inputs.ClearBitTable();
}

void TEmulatorProject::SetInputTables(
    TInputRegisterMode Registers, int32_t NumInputRegisters, TDiscreteInputMode Bits, int32_t NumDiscreteInputs)
{
    TSlaveMemory& inputs = Tables.Inputs;
    // Rows of a table that was its own already are kept up to both counts; a table that
    // becomes its own starts empty.
    const bool ownRegistersBefore = Tables.InputRegisters() == TInputRegisterMode::Own;
    const bool ownBitsBefore = Tables.DiscreteInputs() == TDiscreteInputMode::Own;
    const int32_t oldRegisters = inputs.NumRegisters();
    const int32_t oldBits = inputs.NumBits();
    Tables.SetInputRegisters(Registers);
    Tables.SetDiscreteInputs(Bits);
    inputs.SetNumRegisters(NumInputRegisters);
    inputs.SetNumBits(NumDiscreteInputs);
    if (Registers != TInputRegisterMode::Own)
        inputs.ClearRegisterTable();
    else if (!ownRegistersBefore || oldRegisters != inputs.NumRegisters())
        inputs.FillRegisters(!ownRegistersBefore, ownRegistersBefore ? oldRegisters : 0);
    if (Bits != TDiscreteInputMode::Own)
        inputs.ClearBitTable();
    else if (!ownBitsBefore || oldBits != inputs.NumBits())
        inputs.FillBits(!ownBitsBefore, ownBitsBefore ? oldBits : 0);
    CutAccessMap(Settings.AccessMap, Tables);
}
