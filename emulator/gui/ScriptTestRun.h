#pragma once
// The script window's test run: the one place that knows where a test-run script runs.
//
// The host runs a script on the main thread, inside the call. So that a script which
// never returns can still be ended from the (modal) script window, a pacing thread hands
// the main thread a turn of the event loop every few milliseconds for as long as the run
// lasts; the script's statement hook takes it with the rest of the main thread's work.
// The window only starts, ends and hears the outcome, and needs no change should the
// run move elsewhere.
#include "emulator/core/script/ScriptHost.h"

#include <functional>
#include <memory>
#include <string>

class TMainThread;

class TScriptTestRun {
public:
    /// Outcome of a test run; Ended tells whether End was asked for while it ran.
    using TDone = std::function<void(const TScriptOutcome& Outcome, bool Ended)>;

    TScriptTestRun(TScriptHost& Host, TMainThread& MainThread);
    ~TScriptTestRun();
    TScriptTestRun(const TScriptTestRun&) = delete;
    TScriptTestRun& operator=(const TScriptTestRun&) = delete;

    /// Main thread: runs Text's main once, ScriptSpeed kept; Done gets the outcome on the
    /// main thread. A failure that is not the script's own reaches the caller.
    void Start(const std::string& Text, TDone Done);
    /// Main thread: asks the running test run to end; it ends within the host's grace.
    void End();
    /// True from Start until Done has been called.
    bool Active() const { return Running; }

private:
    struct TPacer;
    TScriptHost& Host;
    TMainThread& MainThread;
    bool Running = false;
    bool EndAsked = false;
};
