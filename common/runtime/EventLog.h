#pragma once
// The event log of both programs: a short list of lines, newest last. Log and ShowLog
// run on the main thread only; connection threads reach ShowLog through LogOnMainThread.
#include <atomic>
#include <deque>
#include <functional>
#include <string>

class TMainThread;
class TOwnerLock;

class TEventLog {
public:
    static constexpr size_t MaxLines = 30; ///< the view's limit
    static constexpr size_t DropLines = 5; ///< oldest lines dropped on reaching it

    /// The log starts holding InitialText as its one line.
    explicit TEventLog(std::string InitialText);

    /// Appends S (after emptying the log when Clear); at MaxLines drops the oldest DropLines.
    void Log(const std::string& S, bool Clear = false);

    /// Logs a line queued from a connection thread, only while "View request" is on.
    void ShowLog(const std::string& Line);

    /// Puts the initial text back as the whole content (New and Close of a project).
    void RestoreInitialText();

    /// The "View request" toggle; read from any thread.
    bool ViewRequest() const { return ViewRequestOn.load(std::memory_order_relaxed); }
    void SetViewRequest(bool On) { ViewRequestOn.store(On, std::memory_order_relaxed); }

    const std::deque<std::string>& Lines() const { return LogLines; }
    const std::string& InitialText() const { return Initial; }

    /// Called with every line appended (the headless front end prints it).
    std::function<void(const std::string& Line)> OnLineAdded;
    /// Called after every change of the content (the window refreshes its view).
    std::function<void()> OnChanged;

private:
    std::string Initial;
    std::deque<std::string> LogLines;
    std::atomic<bool> ViewRequestOn { false };
};

/// Hands Line to the main thread's ShowLog and waits until it has run. A line for a log
/// whose "View request" is off is dropped here, which ShowLog would do anyway.
void LogOnMainThread(TMainThread& MainThread, TEventLog& EventLog, std::string Line);

/// LogOnMainThread for a thread that reaches EventLog's owner through OwnerLock: closing the
/// lock lets the wait go, and the line is dropped.
void LogOnMainThread(const TOwnerLock& OwnerLock, TEventLog& EventLog, std::string Line);
