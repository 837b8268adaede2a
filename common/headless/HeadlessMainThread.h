#pragma once
// The main thread of a front end without windows: a queue of work, one-shot
// timers and a loop that runs them until Quit.
#include "common/runtime/MainThread.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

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
    struct TItem;
    using TClock = std::chrono::steady_clock;
    bool RunDue(std::unique_lock<std::mutex>& Lock);

    std::thread::id MainId;
    std::mutex Mutex;
    std::condition_variable Wake;
    std::deque<std::shared_ptr<TItem>> Items;
    std::multimap<TClock::time_point, std::function<void()>> Timers;
    bool QuitRequested = false;
    bool Closed = false;
};
