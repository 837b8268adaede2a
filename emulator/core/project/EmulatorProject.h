#pragma once
// The emulator's project: four files sharing one base path, and the New, Open, Save and
// Close commands that read and write them.
//
// The project object holds no data of its own beyond the two dialog names, the state and
// the title: it moves the files' content into the objects the emulator already has (the
// memory with its table sizes, the settings, the gateway's port settings, the script
// text) and back. Every step of Open takes effect as it runs, so a failing step leaves
// the earlier ones done; Save writes the four files as a whole or not at all. Errors go
// to the caller. The window calls these commands, keeps the column widths and turns the
// table filters off around them, and refills the recent-projects menu after Save.
#include "common/files/EmulatorProjectFiles.h"
#include "common/files/RecentList.h"
#include "common/runtime/EventLog.h"
#include "common/serial/ComSettings.h"
#include "emulator/core/memory/InputTables.h"
#include "emulator/core/memory/SlaveMemory.h"
#include "emulator/core/project/EmulatorSettings.h"

#include <functional>
#include <string>
#include <vector>

class TIniFile;

/// Whether a project is open (after New or Open) or not (at start and after Close).
enum class TProjectState { None, Open };

/// Which tool-bar commands, and whether the table area, accept input.
struct TProjectCommands {
    bool Open = false;
    bool Close = false;
    bool Save = false;
    bool New = false;
    bool Config = false;
    bool RunStop = false;
    bool Script = false;
    bool TableArea = false;
    bool operator==(const TProjectCommands&) const = default;
};

/// The commands for a project state; while the emulator runs, Close, Save, Config and
/// Script are off as well.
TProjectCommands ProjectCommands(TProjectState State, bool Running);

/// The register table's column captions, translated, as the header row shows and the
/// register file stores them.
std::vector<std::string> RegisterCaptions();
/// The bit table's column captions, translated.
std::vector<std::string> BitCaptions();
/// A table file's bytes: the header line of Captions, then the cells of rows 1..Rows.
std::string TableFileBytes(const std::vector<std::string>& Captions, int32_t Rows,
    const std::function<std::vector<std::string>(int32_t Row)>& RowCells);

class TEmulatorProject {
public:
    /// Works on the emulator's own objects; FormName is the program's translated title.
    TEmulatorProject(TSlaveTables& Tables, TEmulatorSettings& Settings, TComSettings& ComSettings, TEventLog& EventLog,
        std::string& ScriptText, std::string DefaultScript, TRecentList& RecentList, std::string FormName);

    /// Empty tables for the current counts, script and gateway off, the log and the script
    /// back to their start texts. Title and dialog names stay.
    void New();
    /// Opens the project at the current project path. Throws EFileError (a table file
    /// missing or unreadable) or EConvertError (a bad project value) once the steps before
    /// the failing one have taken effect; the state, title and recent list then stay.
    void Open();
    /// Makes Path the current project path (also when the open then fails) and opens it.
    void Open(const std::string& Path);
    /// Writes the four files for FileName (any extension replaced) as a whole. Throws
    /// EFileError naming the first file that cannot be written; the old files then stay.
    void Save(const std::string& FileName);
    /// Drops the project without saving: one empty row in each table, the log back to its
    /// start text, the title back to the program's.
    void Close();
    /// Title := "%s - %d - %s" of the project's file name, ModbusSlave and FormName.
    void RefreshTitle();
    /// Sets the input tables' modes and counts: a table that becomes one of its own, or
    /// changes its count, is filled as the configuration fills the others (rows below both
    /// counts kept); one that stops being its own is emptied. The access map is cut to
    /// the tables as they are then.
    void SetInputTables(
        TInputRegisterMode Registers, int32_t NumInputRegisters, TDiscreteInputMode Bits, int32_t NumDiscreteInputs);

    /// Whether a project is open.
    TProjectState State() const { return ProjectState; }
    /// The tool bar for the current state.
    TProjectCommands Commands(bool Running) const { return ProjectCommands(ProjectState, Running); }
    /// The current project path: the open dialog's name.
    const std::string& ProjectPath() const { return OpenName; }
    /// The name the save dialog proposes.
    const std::string& SaveDialogName() const { return SaveName; }
    /// The window caption and application title; empty until first set here.
    const std::string& Title() const { return CurrentTitle; }

private:
    void ReadSettings(const std::string& ProjectFile);
    void WriteSettings(TIniFile& Ini) const;
    void AddToRecentList();
    void LoadInputTables();
    void FillInputTables(bool Clear);

    TSlaveTables& Tables;
    TSlaveMemory& Memory;
    TEmulatorSettings& Settings;
    TComSettings& ComSettings;
    TEventLog& EventLog;
    std::string& ScriptText;
    const std::string DefaultScript;
    TRecentList& RecentList;
    const std::string FormName;

    TProjectState ProjectState = TProjectState::None;
    std::string OpenName;
    std::string SaveName;
    std::string CurrentTitle;
};
