#pragma once
// The script host: runs the user's Lua script on a thread of its own while the emulator
// runs, so that the main thread never waits on a script.
//
// Each run compiles the text into a fresh sandboxed state (LuaSandbox.h), runs its top
// level, which defines the functions, and calls its global function main (any letter
// case) once. The host's identifiers (GetRegisterValue, Log, ScriptSpeed, Terminated
// ...) are not globals: the lookup and assignment hooks of the globals table resolve
// them in any letter case, so the standard library stays as it is and a script may
// spell them as it likes. The memory identifiers call the memory directly (it is thread
// safe); Log hands its line to the main thread and waits until it is shown, which paces
// a script that logs in a loop. A line hook pauses ScriptSpeed milliseconds at every
// statement, and is where an ended run unwinds.
//
// Errors: a failure inside a host identifier is logged and the script goes on; a Lua
// error ends the run and is logged as "code: message"; any other failure (no memory)
// unwinds the script and ends the run the same way. No C++ exception crosses a Lua
// frame, and no Lua error (a longjmp) crosses a C++ frame that owns objects.
#include "common/runtime/OwnerLock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

class TEventLog;
class TMainThread;
class TSlaveMemory;
class TSlaveTables;
struct lua_State;

/// Error codes of a run or a compile check, shown before the message.
enum class TScriptError : int32_t {
    None = 0, ///< no error
    Compile = 1, ///< the text does not compile (a syntax error, or a binary chunk)
    NoMain = 2, ///< the text defines no global function main, in any letter case
    Runtime = 3, ///< an error raised while the script ran: its own or Lua's
    OutOfMemory = 4, ///< the script reached its memory limit
    Aborted = 5, ///< the run was ended: the program closed, or the script window ended it
    Busy = 6, ///< an earlier run has not returned yet
};

/// What a run or a compile check ended with.
struct TScriptOutcome {
    TScriptError Code = TScriptError::None; ///< None on success
    std::string Message; ///< the error's text, line feeds replaced by spaces
    /// Byte offset in the text of the token a compile error names, else of the error's
    /// line; -1 when unknown.
    int32_t Position = -1;
    std::string ResultText = "Empty"; ///< main's result as the status line shows it; "Empty" when none
};

/// "code: message", as the event log and the script window's status line show an error.
std::string ScriptErrorText(const TScriptOutcome& Outcome);

/// Whether Text holds more than one line; a shorter text is never compiled or run.
bool MoreThanOneLine(std::string_view Text);

class TScriptHost {
public:
    static constexpr int32_t MaxScriptSpeed = 60000; ///< ms; longer pauses are cut to this
    static constexpr std::chrono::milliseconds AbortGrace { 500 }; ///< see AbortRun

    /// Called on the main thread with the outcome of a test run.
    using TOnFinished = std::function<void(const TScriptOutcome& Outcome)>;

    /// Running tells whether the emulator runs (from any thread); Terminated is its negation.
    TScriptHost(
        const TSlaveTables& Tables, TEventLog& EventLog, TMainThread& MainThread, std::function<bool()> Running);
    /// Main thread: ends a run at its next instruction and waits for its thread.
    ~TScriptHost();
    TScriptHost(const TScriptHost&) = delete;
    TScriptHost& operator=(const TScriptHost&) = delete;

    /// Main thread: ScriptSpeed := 1, then starts Text's main on the script thread and
    /// returns; an error of the run goes to the log when it ends. A text of at most one
    /// line runs nothing.
    void RunScript(const std::string& Text);

    /// Main thread: the script window's test run. Like RunScript, but ScriptSpeed keeps its
    /// value and OnFinished gets the outcome on the main thread instead of the log.
    void StartTestRun(const std::string& Text, TOnFinished OnFinished);

    /// The script window's check: compiles Text without running anything.
    TScriptOutcome CompileScript(const std::string& Text) const;

    /// Any thread: the program is closing. A script that has not returned by itself within
    /// AbortGrace (it sees Terminated) is then ended at its next instruction, even one that
    /// never tests Terminated or catches errors.
    void AbortRun();

    /// Any thread: ends the run at its next instruction at once (the script window's end
    /// of a test run).
    void EndRun();

    /// Main thread: runs queued work until the run has ended or Limit has passed; true when
    /// no run is active.
    bool WaitForRun(std::chrono::milliseconds Limit);

    /// True from the start of a run until its outcome has reached the main thread.
    bool RunActive() const { return Active; }

    /// The pause after each statement, in ms (0 at start, 1 from the start of each run).
    int32_t ScriptSpeed() const { return Speed; }

private:
    friend struct TLuaGlue;

    void Start(const std::string& Text, TOnFinished Report);
    TScriptOutcome RunOnThisThread(const std::string& Text) noexcept;
    TScriptOutcome Execute(const std::string& Text);
    void RequestAbort(const char* Message, std::chrono::milliseconds Grace);
    bool Unwinding() const;
    template <class TWork> int Guard(const char* Written, TWork&& Work) noexcept;
    int CallIdentifier(lua_State* L, int Id, const char* Written) noexcept;
    int AssignIdentifier(lua_State* L, int Id, const char* Written) noexcept;
    int ReadTerminated() noexcept;
    bool OnStatement() noexcept;
    void Pause();
    void LogOnMainThread(std::string Line);

    const TSlaveTables& Tables;
    TSlaveMemory& Memory;
    TEventLog& EventLog;
    TMainThread& MainThread;
    std::function<bool()> Running;
    TOwnerLock OwnerLock;
    std::thread Thread;
    std::atomic<bool> Active { false };
    std::atomic<int32_t> Speed { 0 };

    std::atomic<bool> AbortRequested { false };
    /// Steady-clock ticks after which an aborted script is made to unwind.
    std::atomic<std::chrono::steady_clock::rep> AbortDeadline { 0 };
    /// Why the run was ended, untranslated.
    std::atomic<const char*> AbortMessage { nullptr };
    std::mutex PauseMutex;
    std::condition_variable PauseWake; ///< an abort ends the pause at once

    // The running script's own, touched by its thread only.
    std::exception_ptr Failure; ///< not the script's error: ends the run once it has unwound
    bool MainMissing = false; ///< the run's error is the missing main
    int32_t ErrorLine = 0; ///< the script line the run's error came from; 0 when unknown
};
