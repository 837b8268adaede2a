#include "common/headless/HeadlessMainThread.h"

struct THeadlessMainThread::TItem {
    std::function<void()> Work;
    bool Waited = false;
    bool Done = false;
    std::condition_variable Finished;
};

THeadlessMainThread::THeadlessMainThread()
    : MainId(std::this_thread::get_id())
{
}

THeadlessMainThread::~THeadlessMainThread()
{
    Shutdown();
}

bool THeadlessMainThread::IsMainThread() const
{
    return std::this_thread::get_id() == MainId;
}

bool THeadlessMainThread::Synchronize(std::function<void()> Work)
{
    if (IsMainThread()) {
        Work();
        return true;
    }
    auto item = std::make_shared<TItem>();
    item->Work = std::move(Work);
    item->Waited = true;
    std::unique_lock lock(Mutex);
    if (Closed)
        return false;
    Items.push_back(item);
    Wake.notify_all();
    item->Finished.wait(lock, [&] { return item->Done || Closed; });
    return item->Done;
}

void THeadlessMainThread::Queue(std::function<void()> Work)
{
    auto item = std::make_shared<TItem>();
    item->Work = std::move(Work);
    std::lock_guard lock(Mutex);
    if (Closed)
        return;
    Items.push_back(std::move(item));
    Wake.notify_all();
}

void THeadlessMainThread::After(std::chrono::milliseconds Delay, std::function<void()> Work)
{
    std::lock_guard lock(Mutex);
    Timers.emplace(TClock::now() + Delay, std::move(Work));
    Wake.notify_all();
}

// Runs what is due now, one item at a time with the lock released around its work, and
// returns whether anything ran. An item leaves the queue only when it starts, so a nested
// wait inside one runs the items queued behind it. No more items run than were due at
// the start, so work that queues itself again cannot keep this call from returning.
bool THeadlessMainThread::RunDue(std::unique_lock<std::mutex>& Lock)
{
    while (!Timers.empty() && Timers.begin()->first <= TClock::now()) {
        auto item = std::make_shared<TItem>();
        item->Work = std::move(Timers.begin()->second);
        Timers.erase(Timers.begin());
        Items.push_back(std::move(item));
    }
    bool ran = false;
    for (size_t due = Items.size(); due > 0 && !Items.empty(); --due) {
        auto item = std::move(Items.front());
        Items.pop_front();
        Lock.unlock();
        try {
            item->Work();
        } catch (...) {
            // Work handed to the main thread reports its own failures; one failing
            // piece must not take the work queued behind it down with it.
        }
        Lock.lock();
        item->Done = true;
        if (item->Waited)
            item->Finished.notify_all();
        ran = true;
    }
    return ran;
}

void THeadlessMainThread::ProcessPending()
{
    std::unique_lock lock(Mutex);
    RunDue(lock);
}

void THeadlessMainThread::WaitAndProcess(std::chrono::milliseconds Duration)
{
    const auto deadline = TClock::now() + Duration;
    std::unique_lock lock(Mutex);
    for (;;) {
        RunDue(lock);
        if (TClock::now() >= deadline)
            return;
        auto until = deadline;
        if (!Timers.empty() && Timers.begin()->first < until)
            until = Timers.begin()->first;
        Wake.wait_until(lock, until, [&] { return !Items.empty(); });
    }
}

void THeadlessMainThread::Run()
{
    std::unique_lock lock(Mutex);
    while (!QuitRequested) {
        if (RunDue(lock))
            continue;
        // Every change of the queue, the timers or the quit flag notifies under the lock,
        // so a plain wait cannot miss one; the loop re-checks after each wake.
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
    std::lock_guard lock(Mutex);
    Closed = true;
    for (auto& item : Items)
        if (item->Waited)
            item->Finished.notify_all();
    Items.clear();
    Wake.notify_all();
}
