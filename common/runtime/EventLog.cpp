/*
 * Holds the log's lines and reports each change through callbacks that run inside the changing
 * call. Entries from other threads pass LogOnMainThread, which waits while ShowLog runs on the
 * main thread.
 */
#include "common/runtime/EventLog.h"

#include "common/runtime/MainThread.h"
#include "common/runtime/OwnerLock.h"

TEventLog::TEventLog(std::string InitialText)
    : Initial(std::move(InitialText))
{
    LogLines.push_back(Initial);
}

void TEventLog::Log(const std::string& S, bool Clear)
{
    Log(TLogEntry(S), Clear);
}

void TEventLog::Log(const TLogEntry& Entry, bool Clear)
{
    if (Clear)
        LogLines.clear();
    LogLines.push_back(Entry.Line);
    // Checked after the append: with 29 lines held, the next makes 30, five go and 25 remain.
    if (LogLines.size() >= MaxLines)
        LogLines.erase(LogLines.begin(), LogLines.begin() + DropLines);
    if (OnEntryAdded)
        OnEntryAdded(Entry);
    if (OnLineAdded)
        OnLineAdded(Entry.Line);
    if (OnChanged)
        OnChanged();
}

void TEventLog::ShowLog(const TLogEntry& Entry)
{
    if (ViewRequest())
        Log(Entry, false);
}

void TEventLog::RestoreInitialText()
{
    LogLines.assign(1, Initial);
    if (OnChanged)
        OnChanged();
}

void TEventLog::Clear()
{
    LogLines.clear();
    if (OnChanged)
        OnChanged();
}

void LogOnMainThread(TMainThread& MainThread, TEventLog& EventLog, TLogEntry Entry)
{
    if (!EventLog.ViewRequest())
        return;
    // ShowLog tests the toggle again, as it may go off while the entry is queued. EventLog is
    // captured by reference and must still exist then.
    MainThread.Synchronize([&EventLog, entry = std::move(Entry)] { EventLog.ShowLog(entry); });
}

void LogOnMainThread(const TOwnerLock& OwnerLock, TEventLog& EventLog, TLogEntry Entry)
{
    if (!EventLog.ViewRequest())
        return;
    OwnerLock.Synchronize([&EventLog, entry = std::move(Entry)] { EventLog.ShowLog(entry); });
}
