#pragma once
// The script host: runs the user's Lua script on the main thread while the emulator
// runs.
//
// Each run compiles the text into a fresh sandboxed state (LuaSandbox.h), runs its top
// level, which defines the functions, and calls its global function main (any letter
// case) once. The host's identifiers (GetRegisterValue, Log, ScriptSpeed, Terminated
// ...) are not globals: the lookup and assignment hooks of the globals table resolve
// them in any letter case, so the standard library stays as it is and a script may
// spell them as it likes. A line hook runs at every statement: it lets the main
// thread's pending work run, which is how the user's Stop reaches a running script,
// and then pauses ScriptSpeed milliseconds.
//
// Errors: a failure inside a host identifier is logged and the script goes on; a Lua
// error ends the run and is logged as "code: message". Any other failure (the main
// thread's work throwing, no memory) unwinds the script and is rethrown to the caller.
// No C++ exception crosses a Lua frame, and no Lua error (a longjmp) crosses a C++
// frame that owns objects.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

class TEventLog;
class TMainThread;
class TSlaveMemory;
struct lua_State;

/// Error codes of a run or a compile check, shown before the message.
enum class TScriptError : int32_t {
    None = 0, ///< no error
    Compile = 1, ///< the text does not compile (a syntax error, or a binary chunk)
    NoMain = 2, ///< the text defines no global function main, in any letter case
    Runtime = 3, ///< an error raised while the script ran: its own or Lua's
    OutOfMemory = 4, ///< the script reached its memory limit
    Aborted = 5, ///< the program closed while the script ran
    Busy = 6, ///< an earlier run has not returned yet
};

/// What a run or a compile check ended with.
struct TScriptOutcome {
    TScriptError Code = TScriptError::None; ///< None on success
    std::string Message; ///< the error's text, line feeds replaced by spaces
    int32_t Position = -1; ///< byte offset of the error's line in the text; -1 when unknown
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

    /// Running tells whether the emulator runs; Terminated is its negation.
    TScriptHost(TSlaveMemory& Memory, TEventLog& EventLog, TMainThread& MainThread, std::function<bool()> Running);
    ~TScriptHost();
    TScriptHost(const TScriptHost&) = delete;
    TScriptHost& operator=(const TScriptHost&) = delete;

    /// Main thread: ScriptSpeed := 1, then runs Text's main once and returns when it
    /// does; errors go to the log. A text of at most one line runs nothing.
    void RunScript(const std::string& Text);

    /// Main thread: the script window's test run; like RunScript, but ScriptSpeed keeps
    /// its value and the outcome is returned, not logged.
    TScriptOutcome TestRun(const std::string& Text);

    /// The script window's check: compiles Text without running anything.
    TScriptOutcome CompileScript(const std::string& Text) const;

    /// Any thread: the program is closing. A script that has not returned by itself within
    /// AbortGrace (it sees Terminated) is then ended at its next instruction, even one that
    /// never tests Terminated or catches errors.
    void AbortRun();

    /// True while a run has not returned.
    bool RunActive() const { return Active; }

    /// The pause after each statement, in ms (0 at start, 1 from the start of each run).
    int32_t ScriptSpeed() const { return Speed; }

private:
    friend struct TLuaGlue;

    TScriptOutcome Execute(const std::string& Text);
    bool Unwinding() const;
    template <class TWork> int Guard(const char* Written, TWork&& Work) noexcept;
    int CallIdentifier(lua_State* L, int Id, const char* Written) noexcept;
    int AssignIdentifier(lua_State* L, int Id, const char* Written) noexcept;
    int ReadTerminated() noexcept;
    bool OnStatement() noexcept;
    void Pause();

    TSlaveMemory& Memory;
    TEventLog& EventLog;
    TMainThread& MainThread;
    std::function<bool()> Running;
    int32_t Speed = 0;
    bool Active = false;
    std::atomic<bool> AbortRequested { false };
    /// Steady-clock ticks after which a closing program's script is made to unwind.
    std::atomic<std::chrono::steady_clock::rep> AbortDeadline { 0 };
    std::exception_ptr Failure; ///< not the script's error: rethrown once the run has unwound
    bool MainMissing = false; ///< the run's error is the missing main
    int32_t ErrorLine = 0; ///< the script line the run's error came from; 0 when unknown
};
