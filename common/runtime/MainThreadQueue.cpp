/*
 * Passes work from any thread to the main thread through one locked queue. Push adds an item and
 * wakes the loop, RunOne takes the oldest and runs it, and a Synchronize caller sleeps on its own
 * item until that is done or the queue closes. One mutex guards the items, their Done marks and
 * Closed.
 */
#include "common/runtime/MainThreadQueue.h"

#include <exception>

// Shared by the queue and the waiting caller, so Finished stays alive whichever lets go first.
struct TMainThreadQueue::TItem {
    std::function<void()> Work;
    bool Waited = false;
    bool Done = false;
    std::condition_variable Finished;
};

TMainThreadQueue::TMainThreadQueue(
    std::function<void()> WakeLoop, std::function<void(const std::string& Message)> OnError)
    : MainId(std::this_thread::get_id())
    , WakeLoop(std::move(WakeLoop))
    , OnError(std::move(OnError))
{
}

TMainThreadQueue::~TMainThreadQueue()
{
    Shutdown();
}

bool TMainThreadQueue::IsMainThread() const
{
    return std::this_thread::get_id() == MainId;
}

bool TMainThreadQueue::Push(std::shared_ptr<TItem> Item)
{
    {
        std::lock_guard lock(Mutex);
        if (Closed)
            return false;
        Items.push_back(std::move(Item));
        Arrived.notify_all();
    }
    // Called after the lock is released: a WakeLoop that asks the queue anything would otherwise
    // lock the same mutex twice.
    if (WakeLoop)
        WakeLoop();
    return true;
}

bool TMainThreadQueue::Synchronize(std::function<void()> Work)
{
    if (IsMainThread()) {
        Work();
        return true;
    }
    auto item = std::make_shared<TItem>();
    item->Work = std::move(Work);
    item->Waited = true;
    if (!Push(item))
        return false;
    std::unique_lock lock(Mutex);
    // The condition is tested before sleeping, so work that finished between Push and this wait is
    // not missed.
    item->Finished.wait(lock, [&] { return item->Done || Closed; });
    return item->Done;
}

void TMainThreadQueue::Queue(std::function<void()> Work)
{
    auto item = std::make_shared<TItem>();
    item->Work = std::move(Work);
    Push(std::move(item));
}

void TMainThreadQueue::RunGuarded(const std::function<void()>& Work) const
{
    // Nothing escapes into the main thread's loop: one failing piece must not take the
    // work queued behind it down with it.
    try {
        Work();
    } catch (const std::exception& e) {
        if (OnError)
            OnError(e.what());
    } catch (...) {
        if (OnError)
            OnError("Unknown error");
    }
}

bool TMainThreadQueue::RunOne()
{
    std::shared_ptr<TItem> item;
    {
        std::lock_guard lock(Mutex);
        if (Items.empty())
            return false;
        item = std::move(Items.front());
        Items.pop_front();
    }
    // Runs unlocked, so the work may itself queue more or call RunOne. Work that throws still
    // counts as done, and its Synchronize caller gets true.
    RunGuarded(item->Work);
    std::lock_guard lock(Mutex);
    item->Done = true;
    if (item->Waited)
        item->Finished.notify_all();
    return true;
}

bool TMainThreadQueue::RunQueuedNow()
{
    size_t due = 0;
    {
        std::lock_guard lock(Mutex);
        due = Items.size();
    }
    bool ran = false;
    // With three items queued, one of which queues itself again, three run and the new one stays.
    // RunOne returns false early if nested calls have already emptied the queue.
    while (due-- > 0 && RunOne())
        ran = true;
    return ran;
}

bool TMainThreadQueue::WaitForWork(TClock::time_point Until)
{
    std::unique_lock lock(Mutex);
    Arrived.wait_until(lock, Until, [&] { return !Items.empty() || Closed; });
    return !Closed;
}

bool TMainThreadQueue::Empty() const
{
    std::lock_guard lock(Mutex);
    return Items.empty();
}

bool TMainThreadQueue::IsShutDown() const
{
    std::lock_guard lock(Mutex);
    return Closed;
}

void TMainThreadQueue::Shutdown()
{
    std::lock_guard lock(Mutex);
    // Set under the mutex, so a caller about to wait in Synchronize sees it instead of sleeping on
    // an item that will not run.
    Closed = true;
    for (auto& item : Items)
        if (item->Waited)
            item->Finished.notify_all();
    Items.clear();
    Arrived.notify_all();
}
