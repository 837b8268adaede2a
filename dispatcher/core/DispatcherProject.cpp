#include "dispatcher/core/DispatcherProject.h"

#include "common/base/Errors.h"
#include "common/base/Paths.h"
#include "common/base/Translation.h"
#include "common/files/FileSet.h"
#include "common/files/IniFile.h"
#include "common/net/ConnectionCapKeys.h"
#include "dispatcher/core/UnitTableFile.h"
#include "modbus/server/SecuritySection.h"

#include <exception>
#include <filesystem>

namespace {

constexpr const char* Section = "Dispatch";

// Keys the first versions of the program neither read nor wrote: a file without them runs
// as before, and they are written only when they differ from the default or were already
// there, so a project saved with the defaults stays as those versions wrote it.
bool KeepKey(const TIniFile& Ini, const char* Key, bool DiffersFromDefault)
{
    return DiffersFromDefault || Ini.ValueExists(Section, Key);
}

} // namespace

TDispatcherProject::TDispatcherProject(TDispatcherSettings& Settings, TUnitTable& Table, TComSettings& ComSettings,
    TEventLog& EventLog, TRecentList& RecentList, std::string FormName)
    : Settings(Settings)
    , Table(Table)
    , ComSettings(ComSettings)
    , EventLog(EventLog)
    , RecentList(RecentList)
    , FormName(std::move(FormName))
    , CurrentTitle(this->FormName)
{
}

void TDispatcherProject::New()
{
    Table.Open();
    Settings.GatewayEnabled = false;
    Table.Insert(0);
    Opened = true;
}

bool TDispatcherProject::Open(const std::string& Path)
{
    try {
        // A copy: the path may be an entry of the recent list, which Open changes.
        OpenSteps(std::string(Path));
        return true;
    } catch (const std::exception&) {
        // One text for every failure, the space before "!" included: the manual and the
        // catalogues quote it as it is. What was read before the failure stays in effect.
        EventLog.Log(Tr("Loading error !"));
        return false;
    }
}

std::vector<std::string> DispatcherProjectFileNames(const std::string& Path)
{
    return { ChangeFileExt(Path, DispatcherProjectExt), ChangeFileExt(Path, UnitTableExt) };
}

void TDispatcherProject::OpenSteps(const std::string Path)
{
    // Held while both files are read; a save cut short is completed or removed first.
    const TFileSetLock lock(DispatcherProjectFileNames(Path));
    const std::string projectFile = ChangeFileExt(Path, DispatcherProjectExt);
    if (!std::filesystem::is_regular_file(projectFile))
        throw EFileError(Format(Tr("The file %s does not exist"), projectFile.c_str()));
    // Each value takes effect as it is read, so a bad value leaves the ones before it set.
    const TIniFile ini(projectFile);
    Settings.TcpIpPort = ini.ReadInteger(Section, "TcpIpPort", 502);
    Settings.RedirectIPPort = ini.ReadInteger(Section, "RedirectIPPort", 12345);
    Settings.GatewayEnabled = ini.ReadBool(Section, "GatewayEnabled", false);
    const TDispatcherSettings defaults;
    Settings.MaxEmulatorRequests = ini.ReadInteger(Section, "MaxEmulatorRequests", defaults.MaxEmulatorRequests);
    Settings.StartWhenListening = ini.ReadBool(Section, "StartWhenListening", defaults.StartWhenListening);
    Settings.Connections = ReadConnectionCap(ini, Section);
    const std::string unknownUnits
        = ini.ReadString(Section, "UnknownUnits", UnknownUnitAnswerText(defaults.UnknownUnits));
    const auto unknownAnswer = ParseUnknownUnitAnswer(unknownUnits);
    if (!unknownAnswer)
        throw EConvertError(Format(Tr("\"%s\" is not a valid value for key %s in section [%s] of \"%s\""),
            unknownUnits.c_str(), "UnknownUnits", Section, projectFile.c_str()));
    Settings.UnknownUnits = *unknownAnswer;
    Settings.Security = ReadSecuritySection(ini);

    Table.Close();
    Table.Load(ReadUnitTableFile(ChangeFileExt(Path, UnitTableExt)));
    LoadComSettings(ComSettings, projectFile);
    Opened = true;

    AddToRecentList(Path);
    SaveName = Path;
    RefreshTitle(Path);
}

void TDispatcherProject::Save(const std::string& FileName)
{
    // Both files are made in memory and replace the old ones as a whole.
    const std::vector<std::string> files = DispatcherProjectFileNames(FileName);
    const TFileSetLock lock(files);
    TIniFile ini(files[0]);
    ini.WriteInteger(Section, "TcpIpPort", Settings.TcpIpPort);
    ini.WriteInteger(Section, "RedirectIPPort", Settings.RedirectIPPort);
    ini.WriteBool(Section, "GatewayEnabled", Settings.GatewayEnabled);
    const TDispatcherSettings defaults;
    if (KeepKey(ini, "MaxEmulatorRequests", Settings.MaxEmulatorRequests != defaults.MaxEmulatorRequests))
        ini.WriteInteger(Section, "MaxEmulatorRequests", Settings.MaxEmulatorRequests);
    if (KeepKey(ini, "StartWhenListening", Settings.StartWhenListening != defaults.StartWhenListening))
        ini.WriteBool(Section, "StartWhenListening", Settings.StartWhenListening);
    WriteConnectionCap(ini, Section, Settings.Connections);
    if (KeepKey(ini, "UnknownUnits", Settings.UnknownUnits != defaults.UnknownUnits))
        ini.WriteString(Section, "UnknownUnits", UnknownUnitAnswerText(Settings.UnknownUnits));
    WriteSecuritySection(ini, Settings.Security);
    StoreComSettings(ComSettings, ini);
    WriteFileSet(lock, { { files[0], ini.Text() }, { files[1], UnitTableFileBytes(Table.Rows()) } });

    AddToRecentList(FileName);
    SaveName = FileName;
    RefreshTitle(FileName);
}

void TDispatcherProject::Close()
{
    Table.Close();
    Settings.GatewayEnabled = false;
    Opened = false;
    CurrentTitle = FormName;
}

void TDispatcherProject::AddToRecentList(const std::string& Path)
{
    // The project is open or saved whatever becomes of the list: a list that cannot be
    // stored is told in the log and stops nothing.
    try {
        RecentList.Add(ChangeFileExt(Path, ""));
    } catch (const EFileError& Error) {
        EventLog.Log(Format(Tr("Recent projects list not stored: %s"), Error.what()));
    }
}

void TDispatcherProject::RefreshTitle(const std::string& Path)
{
    CurrentTitle = Format(Tr("%s - %s"), BaseNameWithoutExt(Path).c_str(), FormName.c_str());
}
