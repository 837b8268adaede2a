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

void TDispatcher::New()
{
    Project.New();
    Enter(TDispatcherState::ProjectOpen, TDispatcherEvent::New);
}

bool TDispatcher::Open(const std::string& Path)
{
    if (!Project.Open(Path))
        return false;
    Enter(TDispatcherState::ProjectOpen, TDispatcherEvent::Open);
    return true;
}

void TDispatcher::Save(const std::string& FileName)
{
    Project.Save(FileName);
}

void TDispatcher::Close()
{
    Project.Close();
    Enter(TDispatcherState::NoProject, TDispatcherEvent::Close);
}

void TDispatcher::RowPosted()
{
    Enter(CurrentState, TDispatcherEvent::RowPosted);
}

void TDispatcher::Run()
{
    if (Fleet.Run())
        Enter(TDispatcherState::Running, TDispatcherEvent::Run);
}

void TDispatcher::Stop()
{
    Fleet.Stop();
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
