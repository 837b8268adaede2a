#pragma once
// The dispatcher without its windows: the settings, the unit table and its project, the
// dispatch server, the emulator fleet, the serial gateway and the event log, with the
// commands that work on them and the command enabling that follows each. The headless
// front end and the window front end both drive this one object, on the main thread.
#include "common/files/RecentList.h"
#include "common/runtime/EventLog.h"
#include "common/runtime/MainThread.h"
#include "dispatcher/core/DispatchServer.h"
#include "dispatcher/core/DispatcherCommands.h"
#include "dispatcher/core/DispatcherProject.h"
#include "dispatcher/core/DispatcherSettings.h"
#include "dispatcher/core/Fleet.h"
#include "dispatcher/core/UnitTable.h"
#include "modbus/gateway/Gateway.h"

#include <functional>
#include <string>

class TDispatcher {
    // First, so that the members below can be given it.
    const std::string FormNameText;

public:
    /// The program's state at start: no project, nothing running, the log holding its banner.
    TDispatcher(TMainThread& MainThread, TRecentList& RecentList);
    TDispatcher(const TDispatcher&) = delete;
    TDispatcher& operator=(const TDispatcher&) = delete;

    /// New: an empty table with a new row being edited.
    void New();
    /// Open: false, with "Loading error !" logged and the commands as they were, on failure.
    bool Open(const std::string& Path);
    /// Save: throws when a file cannot be written; the commands stay.
    void Save(const std::string& FileName);
    /// Close: the table dropped without saving.
    void Close();
    /// After the grid posted a row (the table has sorted itself): Run follows Stop.
    void RowPosted();
    /// Run: throws what starting the server or the gateway throws, the state then unchanged.
    void Run();
    /// Stop: gateway, server, then a close request to every emulator, without waiting.
    void Stop();

    /// The window state.
    TDispatcherState State() const { return CurrentState; }
    /// Which commands accept input.
    const TDispatcherCommands& Commands() const { return CurrentCommands; }
    /// The program's name, translated: the bare title ("Regrelay").
    const std::string& FormName() const { return FormNameText; }

    /// The main thread that every command runs on.
    TMainThread& MainThread;
    /// The event log; its first line is the banner.
    TEventLog EventLog;
    /// The settings, kept across projects.
    TDispatcherSettings Settings;
    /// The unit table of the open project.
    TUnitTable Table;
    /// The serial gateway, whose port settings the project holds.
    TGatewayFrm Gateway;
    /// The dispatch server.
    TDispatchFrm Dispatch;
    /// The emulators and Run/Stop.
    TFleet Fleet;
    /// New, Open, Save, Close.
    TDispatcherProject Project;

    /// Called after the state or the command enabling changed.
    std::function<void()> OnStateChanged;

private:
    void Enter(TDispatcherState State, TDispatcherEvent Event);

    TDispatcherState CurrentState = TDispatcherState::NoProject;
    TDispatcherCommands CurrentCommands;
};
