#pragma once
// The event log of both programs: a short list of lines, newest last. Log and ShowLog
// run on the main thread only; connection threads reach ShowLog through LogOnMainThread.
#include "common/runtime/LogEntry.h"

#include <atomic>
#include <deque>
#include <functional>
#include <string>

class TMainThread;
class TOwnerLock;

class TEventLog {
public:
    // At most 29 lines on purpose: the 30th drops the five oldest at once (the initial text
    // first), so a busy log trims itself now and then rather than on every line.
    static constexpr size_t MaxLines = 30; ///< the view's limit
    static constexpr size_t DropLines = 5; ///< oldest lines dropped on reaching it

    /// The log starts holding InitialText as its one line.
    explicit TEventLog(std::string InitialText);

    /// Appends S (after emptying the log when Clear); at MaxLines drops the oldest DropLines.
    void Log(const std::string& S, bool Clear = false);
    /// The same for an entry that says more than its line.
    void Log(const TLogEntry& Entry, bool Clear = false);

    /// Logs an entry queued from a connection thread, only while "View request" is on.
    void ShowLog(const TLogEntry& Entry);

    /// Puts the initial text back as the whole content (New and Close of a project).
    void RestoreInitialText();
    /// Empties the log, the initial text included (the view's "Clear").
    void Clear();

    /// The "View request" toggle; read from any thread.
    bool ViewRequest() const { return ViewRequestOn.load(std::memory_order_relaxed); }
    void SetViewRequest(bool On) { ViewRequestOn.store(On, std::memory_order_relaxed); }

    const std::deque<std::string>& Lines() const { return LogLines; }
    const std::string& InitialText() const { return Initial; }

    /// Called with every line appended (the headless front end prints it).
    std::function<void(const std::string& Line)> OnLineAdded;
    /// Called with every entry appended, before OnLineAdded (the headless front ends print it).
    std::function<void(const TLogEntry& Entry)> OnEntryAdded;
    /// Called after every change of the content (the window refreshes its view).
    std::function<void()> OnChanged;

private:
    std::string Initial;
    std::deque<std::string> LogLines;
    std::atomic<bool> ViewRequestOn { false };
};

/// Hands Entry to the main thread's ShowLog and waits until it has run. An entry for a log
/// whose "View request" is off is dropped here, which ShowLog would do anyway.
void LogOnMainThread(TMainThread& MainThread, TEventLog& EventLog, TLogEntry Entry);

/// LogOnMainThread for a thread that reaches EventLog's owner through OwnerLock: closing the
/// lock lets the wait go, and the entry is dropped.
void LogOnMainThread(const TOwnerLock& OwnerLock, TEventLog& EventLog, TLogEntry Entry);
