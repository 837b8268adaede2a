#pragma once
// The work queued to the main thread, shared by both front ends; each keeps its own way of
// waking its loop (a posted Qt event, a condition variable) and of running timers.
//
// A caller of Synchronize waits until the main thread has run its work, so what the work
// carries (a log line) travels with it; the main thread's own Synchronize runs at once, so
// the main thread never waits on itself. Work leaves the queue only when it starts, so work
// that itself waits for other threads (stopping a server, through WaitAndProcess) runs the
// work queued behind it and no waiting connection thread is stranded. Once shut down the
// queue takes nothing more, and every thread still waiting is released with false.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class TMainThreadQueue {
public:
    using TClock = std::chrono::steady_clock;

    /// The calling thread becomes the main thread. WakeLoop is called on the queuing
    /// thread, outside the queue's lock, after work was queued. OnError is told the text of
    /// a failure that escaped queued work; without it the failure is dropped.
    explicit TMainThreadQueue(
        std::function<void()> WakeLoop, std::function<void(const std::string& Message)> OnError = {});
    ~TMainThreadQueue();
    TMainThreadQueue(const TMainThreadQueue&) = delete;
    TMainThreadQueue& operator=(const TMainThreadQueue&) = delete;

    bool IsMainThread() const;

    /// Runs Work on the main thread and returns once it has run; at once, and letting its
    /// failure through, on the main thread. False when the queue was shut down before Work
    /// ran or while the caller waited.
    bool Synchronize(std::function<void()> Work);

    /// Queues Work without waiting; dropped once shut down.
    void Queue(std::function<void()> Work);

    /// Main thread: runs the oldest queued work; false when there was none.
    bool RunOne();

    /// Main thread: runs no more than what is queued now, so work that queues itself again
    /// cannot keep the caller from returning; true when anything ran.
    bool RunQueuedNow();

    /// Main thread: waits until work is queued, the queue shuts down or Until passes;
    /// false once shut down.
    bool WaitForWork(TClock::time_point Until);

    bool Empty() const;
    bool IsShutDown() const;

    /// Runs Work here, handing a failure to OnError; for the main thread's own timers too.
    void RunGuarded(const std::function<void()>& Work) const;

    /// From now on work is refused, and callers still waiting return false.
    void Shutdown();

private:
    struct TItem;
    bool Push(std::shared_ptr<TItem> Item);

    const std::thread::id MainId;
    const std::function<void()> WakeLoop;
    const std::function<void(const std::string& Message)> OnError;
    mutable std::mutex Mutex;
    std::condition_variable Arrived;
    std::deque<std::shared_ptr<TItem>> Items;
    bool Closed = false;
};
