#pragma once
// The dispatcher's project: the settings and serial settings in a project file (".RRLY",
// INI, section "Dispatch" and "ComPort") and the unit table in a table file (".RRLY-D")
// beside it, with the New, Open, Save and Close commands that read and write them.
//
// The project object holds no data of its own beyond the state, the title and the save
// dialog's name: it moves the files' content into the dispatcher's settings, unit table
// and serial settings and back. Whatever extension a chosen name carries is replaced at
// its last dot. Each step of Open takes effect as it runs, so a failing step leaves the
// earlier ones done; Open reports any failure as "Loading error !" in the event log. Save
// writes both files as a whole or not at all and lets its errors reach the caller.
#include "common/files/RecentList.h"
#include "common/runtime/EventLog.h"
#include "common/serial/ComSettings.h"
#include "dispatcher/core/DispatcherSettings.h"
#include "dispatcher/core/UnitTable.h"

#include <string>
#include <vector>

/// File extensions of the project file and its table file.
constexpr const char* DispatcherProjectExt = ".RRLY";
constexpr const char* UnitTableExt = ".RRLY-D";

/// The project file and the table file of the project at Path (any extension replaced).
std::vector<std::string> DispatcherProjectFileNames(const std::string& Path);

class TDispatcherProject {
public:
    /// Works on the dispatcher's own objects; FormName is the program's translated name.
    TDispatcherProject(TDispatcherSettings& Settings, TUnitTable& Table, TComSettings& ComSettings, TEventLog& EventLog,
        TRecentList& RecentList, std::string FormName);

    /// An empty table with one new row being edited; the gateway off. Title and ports stay.
    void New();
    /// Opens the project Path names (any extension). On failure logs "Loading error !" and
    /// returns false, the steps before the failing one staying done.
    bool Open(const std::string& Path);
    /// Writes both files for FileName (any extension) as a whole. Throws EFileError naming
    /// the first file that cannot be written; the old files then stay.
    void Save(const std::string& FileName);
    /// Drops the table without saving; the gateway off; the title back to the program's name.
    void Close();

    /// Whether a project is open (after New or a successful Open).
    bool IsOpen() const { return Opened; }
    /// The window caption and application title.
    const std::string& Title() const { return CurrentTitle; }
    /// The name the save dialog proposes: the last project opened or saved.
    const std::string& SaveDialogName() const { return SaveName; }

private:
    void OpenSteps(const std::string Path);
    void AddToRecentList(const std::string& Path);
    void RefreshTitle(const std::string& Path);

    TDispatcherSettings& Settings;
    TUnitTable& Table;
    TComSettings& ComSettings;
    TEventLog& EventLog;
    TRecentList& RecentList;
    const std::string FormName;

    bool Opened = false;
    std::string SaveName;
    std::string CurrentTitle;
};
