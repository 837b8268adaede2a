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
    if (Clear)
        LogLines.clear();
    LogLines.push_back(S);
    if (LogLines.size() >= MaxLines)
        LogLines.erase(LogLines.begin(), LogLines.begin() + DropLines);
    if (OnLineAdded)
        OnLineAdded(S);
    if (OnChanged)
        OnChanged();
}

void TEventLog::ShowLog(const std::string& Line)
{
    if (ViewRequest())
        Log(Line, false);
}

void TEventLog::RestoreInitialText()
{
    LogLines.assign(1, Initial);
    if (OnChanged)
        OnChanged();
}

void LogOnMainThread(TMainThread& MainThread, TEventLog& EventLog, std::string Line)
{
    if (!EventLog.ViewRequest())
        return;
    MainThread.Synchronize([&EventLog, line = std::move(Line)] { EventLog.ShowLog(line); });
}

void LogOnMainThread(const TOwnerLock& OwnerLock, TEventLog& EventLog, std::string Line)
{
    if (!EventLog.ViewRequest())
        return;
    OwnerLock.Synchronize([&EventLog, line = std::move(Line)] { EventLog.ShowLog(line); });
}
