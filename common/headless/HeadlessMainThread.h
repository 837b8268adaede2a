#pragma once
// The main thread of a front end without windows: the work queued to it, one-shot timers
// and a loop that runs both until Quit.
#include "common/runtime/MainThread.h"
#include "common/runtime/MainThreadQueue.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

class THeadlessMainThread : public TMainThread {
public:
    /// The calling thread becomes the main thread.
    THeadlessMainThread();
    ~THeadlessMainThread() override;

    bool Synchronize(std::function<void()> Work) override;
    void Queue(std::function<void()> Work) override;
    void ProcessPending() override;
    void WaitAndProcess(std::chrono::milliseconds Duration) override;
    bool IsMainThread() const override;

    void After(std::chrono::milliseconds Delay, std::function<void()> Work) override;

    /// Runs queued work and timers until Quit.
    void Run();

    /// Ends Run after the work in hand; may be called from any thread.
    void Quit();

    /// From now on Synchronize refuses work, and callers already waiting return false.
    void Shutdown();

private:
    using TClock = TMainThreadQueue::TClock;
    bool RunDue();
    void WakeLoop();

    // Guards the timers and the quit flag; every change of them, and every arrival of
    // queued work, notifies Wake under it, so the loop cannot miss one.
    std::mutex Mutex;
    std::condition_variable Wake;
    std::multimap<TClock::time_point, std::function<void()>> Timers;
    bool QuitRequested = false;
    TMainThreadQueue Queued;
};
