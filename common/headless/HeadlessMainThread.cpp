#include "common/headless/HeadlessMainThread.h"

#include <vector>

// Work queued to the main thread reports its own failures, so a failure that escapes one
// piece is dropped here.
THeadlessMainThread::THeadlessMainThread()
    : Queued([this] { WakeLoop(); })
{
}

THeadlessMainThread::~THeadlessMainThread()
{
    Shutdown();
}

bool THeadlessMainThread::IsMainThread() const
{
    return Queued.IsMainThread();
}

bool THeadlessMainThread::Synchronize(std::function<void()> Work)
{
    return Queued.Synchronize(std::move(Work));
}

void THeadlessMainThread::Queue(std::function<void()> Work)
{
    Queued.Queue(std::move(Work));
}

void THeadlessMainThread::WakeLoop()
{
    std::lock_guard lock(Mutex);
    Wake.notify_all();
}

void THeadlessMainThread::After(std::chrono::milliseconds Delay, std::function<void()> Work)
{
    std::lock_guard lock(Mutex);
    Timers.emplace(TClock::now() + Delay, std::move(Work));
    Wake.notify_all();
}

// Runs what is due now and returns whether anything ran. Due timers join the queue behind
// the work already in it, so a nested wait inside one piece runs them too, and only what
// was due at the start runs.
bool THeadlessMainThread::RunDue()
{
    std::vector<std::function<void()>> due;
    {
        std::lock_guard lock(Mutex);
        while (!Timers.empty() && Timers.begin()->first <= TClock::now()) {
            due.push_back(std::move(Timers.begin()->second));
            Timers.erase(Timers.begin());
        }
    }
    for (auto& work : due)
        Queued.Queue(std::move(work));
    return Queued.RunQueuedNow();
}

void THeadlessMainThread::ProcessPending()
{
    RunDue();
}

void THeadlessMainThread::WaitAndProcess(std::chrono::milliseconds Duration)
{
    const auto deadline = TClock::now() + Duration;
    for (;;) {
        RunDue();
        if (TClock::now() >= deadline)
            return;
        std::unique_lock lock(Mutex);
        auto until = deadline;
        if (!Timers.empty() && Timers.begin()->first < until)
            until = Timers.begin()->first;
        Wake.wait_until(lock, until, [&] { return !Queued.Empty(); });
    }
}

void THeadlessMainThread::Run()
{
    std::unique_lock lock(Mutex);
    while (!QuitRequested) {
        lock.unlock();
        const bool ran = RunDue();
        lock.lock();
        if (ran || QuitRequested || !Queued.Empty())
            continue;
        // Any wake re-checks everything, so a timer set meanwhile shortens the wait.
        if (Timers.empty())
            Wake.wait(lock);
        else
            Wake.wait_until(lock, Timers.begin()->first);
    }
    QuitRequested = false;
}

void THeadlessMainThread::Quit()
{
    std::lock_guard lock(Mutex);
    QuitRequested = true;
    Wake.notify_all();
}

void THeadlessMainThread::Shutdown()
{
    Queued.Shutdown();
}
