#pragma once
// "The main thread" as other threads see it: the one place where commands, the event
// log and the front end's state are touched. The headless and the window front ends
// each implement it.
//
// Deadlock rule: a thread that waits for the main thread (Synchronize) must never be
// waited for by a main thread that does not keep running the work queued to it. Whenever the main
// thread waits for other threads (stopping a server), it waits through WaitAndProcess.
#include <chrono>
#include <functional>

class TMainThread {
public:
    virtual ~TMainThread() = default;

    /// Runs Work on the main thread and returns once it has run (at once when called on
    /// the main thread). Returns false when the main thread takes no more work (it is
    /// shutting down); Work then did not run.
    virtual bool Synchronize(std::function<void()> Work) = 0;

    /// Queues Work for the main thread without waiting.
    virtual void Queue(std::function<void()> Work) = 0;

    /// Main thread only: runs all work queued so far.
    virtual void ProcessPending() = 0;

    /// Main thread only: runs queued work as it arrives for Duration, then returns.
    virtual void WaitAndProcess(std::chrono::milliseconds Duration) = 0;

    /// Runs Work on the main thread once Delay has passed (a one-shot timer).
    virtual void After(std::chrono::milliseconds Delay, std::function<void()> Work) = 0;

    /// True on the main thread.
    virtual bool IsMainThread() const = 0;
};
