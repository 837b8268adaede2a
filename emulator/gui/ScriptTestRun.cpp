#include "emulator/gui/ScriptTestRun.h"

#include "common/runtime/MainThread.h"

#include <QCoreApplication>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
using namespace std::chrono_literals;
// How often the window gets a turn while a test-run script holds the main thread.
constexpr auto PaceInterval = 20ms;
}

// Queues one event-loop turn at a time for as long as it lives. The queued work holds
// only the shared flags, so a turn left in the queue after the run does nothing.
struct TScriptTestRun::TPacer {
    struct TFlags {
        std::atomic<bool> Live { true };
        std::atomic<bool> TurnQueued { false };
    };

    explicit TPacer(TMainThread& MainThread)
        : Flags(std::make_shared<TFlags>())
        , Thread([this, &MainThread] { Pace(MainThread); })
    {
    }

    ~TPacer()
    {
        Flags->Live = false;
        {
            std::lock_guard lock(Mutex);
            Stopping = true;
        }
        Stop.notify_all();
        Thread.join();
    }

    void Pace(TMainThread& MainThread)
    {
        std::unique_lock lock(Mutex);
        while (!Stop.wait_for(lock, PaceInterval, [this] { return Stopping; })) {
            if (Flags->TurnQueued.exchange(true))
                continue;
            MainThread.Queue([flags = Flags] {
                flags->TurnQueued = false;
                if (flags->Live)
                    QCoreApplication::processEvents(QEventLoop::AllEvents);
            });
        }
    }

    std::shared_ptr<TFlags> Flags;
    std::mutex Mutex;
    std::condition_variable Stop;
    bool Stopping = false;
    std::thread Thread;
};

TScriptTestRun::TScriptTestRun(TScriptHost& Host, TMainThread& MainThread)
    : Host(Host)
    , MainThread(MainThread)
{
}

TScriptTestRun::~TScriptTestRun() = default;

void TScriptTestRun::Start(const std::string& Text, TDone Done)
{
    Running = true;
    EndAsked = false;
    TScriptOutcome outcome;
    try {
        const TPacer pacer(MainThread);
        outcome = Host.TestRun(Text);
    } catch (...) {
        Running = false;
        throw;
    }
    Running = false;
    Done(outcome, EndAsked);
}

void TScriptTestRun::End()
{
    if (!Running)
        return;
    EndAsked = true;
    Host.AbortRun();
}
