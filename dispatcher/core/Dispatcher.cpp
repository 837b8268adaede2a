/*
 * Each command first lets the project or the fleet do its work, then calls Enter to record the
 * state and derive the enabled commands from the previous ones. Work that throws or reports
 * failure skips Enter, so state and commands stay as they were. Save never calls it.
 */
#include "dispatcher/core/Dispatcher.h"

#include "common/base/Translation.h"

TDispatcher::TDispatcher(TMainThread& MainThread, TRecentList& RecentList)
    : FormNameText(Tr("Regrelay"))
    , MainThread(MainThread)
    , EventLog(Tr("Regrelay: Modbus unit dispatcher"))
    , Dispatch(MainThread, EventLog, Settings, Table)
    , Fleet(MainThread, EventLog, Settings, Table, Dispatch, Gateway)
    , Project(Settings, Table, Gateway.ComPort().Settings(), EventLog, RecentList, FormNameText)
    , CurrentCommands(NextCommands({}, TDispatcherEvent::StartUp))
{
}

void TDispatcher::NewMenuClick()
{
    Project.New();
    Enter(TDispatcherState::ProjectOpen, TDispatcherEvent::New);
}

bool TDispatcher::OpenMenuClick(const std::string& Path)
{
    if (!Project.Open(Path))
        return false;
    Enter(TDispatcherState::ProjectOpen, TDispatcherEvent::Open);
    return true;
}

void TDispatcher::SaveMenuClick(const std::string& FileName)
{
    Project.Save(FileName);
}

void TDispatcher::CloseMenuClick()
{
    Project.Close();
    Enter(TDispatcherState::NoProject, TDispatcherEvent::Close);
}

void TDispatcher::CsvDBAfterPost()
{
    // The state is passed back unchanged: a posted row can only affect Run.
    Enter(CurrentState, TDispatcherEvent::RowPosted);
}

void TDispatcher::RunMenuClick()
{
    if (Fleet.RunMenuClick())
        Enter(TDispatcherState::Running, TDispatcherEvent::Run);
}

void TDispatcher::StopMenuClick()
{
    Fleet.StopMenuClick();
    Enter(TDispatcherState::ProjectOpen, TDispatcherEvent::Stop);
}

void TDispatcher::Enter(TDispatcherState State, TDispatcherEvent Event)
{
    // Both values are in place before the callback, so a handler reading State and Commands sees
    // the new ones.
    CurrentState = State;
    CurrentCommands = NextCommands(CurrentCommands, Event);
    if (OnStateChanged)
        OnStateChanged();
}
