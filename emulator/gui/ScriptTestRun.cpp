/*
 * Tracks one test run on the host: Start raises Running, the host's completion callback lowers it
 * and passes the outcome on, and End merely requests the stop.
 */
#include "emulator/gui/ScriptTestRun.h"

TScriptTestRun::TScriptTestRun(TScriptHost& Host)
    : Host(Host)
{
}

TScriptTestRun::~TScriptTestRun()
{
    *Alive = false;
    if (Running)
        Host.EndRun();
}

void TScriptTestRun::Start(const std::string& Text, TDone Done)
{
    Running = true;
    EndAsked = false;
    try {
        Host.StartTestRun(Text, [this, alive = Alive, Done = std::move(Done)](const TScriptOutcome& Outcome) {
            if (!*alive)
                return;
            // Lowered before Done is called, so Done already finds Active() false.
            Running = false;
            Done(Outcome, EndAsked);
        });
    } catch (...) {
        Running = false;
        throw;
    }
}

void TScriptTestRun::End()
{
    if (!Running)
        return;
    EndAsked = true;
    Host.EndRun();
}
