#pragma once
// The script window's test run: the one place that knows where a test-run script runs.
// The script runs on the host's own thread, so the window stays responsive and can end
// a script that never returns; the outcome comes back on the main thread.
#include "emulator/core/script/ScriptHost.h"

#include <functional>
#include <memory>
#include <string>

class TScriptTestRun {
public:
    /// Outcome of a test run; Ended tells whether End was asked for while it ran.
    using TDone = std::function<void(const TScriptOutcome& Outcome, bool Ended)>;

    explicit TScriptTestRun(TScriptHost& Host);
    /// Ends a run still going; its outcome then reaches nobody.
    ~TScriptTestRun();
    TScriptTestRun(const TScriptTestRun&) = delete;
    TScriptTestRun& operator=(const TScriptTestRun&) = delete;

    /// Main thread: starts Text's main once, ScriptSpeed kept, and returns; Done gets the
    /// outcome on the main thread.
    void Start(const std::string& Text, TDone Done);
    /// Main thread: ends the running test run at its next instruction.
    void End();
    /// True from Start until Done has been called.
    bool Active() const { return Running; }

private:
    TScriptHost& Host;
    bool Running = false;
    bool EndAsked = false;
    /// Cleared when this object goes, so a late outcome is dropped.
    std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
};
