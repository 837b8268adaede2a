#include "common/qt/QtMainThread.h"

#include <QCoreApplication>
#include <QTimer>

#include <exception>

namespace {
using TClock = std::chrono::steady_clock;
// While the main thread waits for other threads it still repaints and runs its timers
// this often; queued work wakes it at once.
constexpr std::chrono::milliseconds EventSlice { 20 };
}

struct TQtMainThread::TItem {
    std::function<void()> Work;
    bool Waited = false;
    bool Done = false;
    std::condition_variable Finished;
};

TQtMainThread::TQtMainThread()
    : MainId(std::this_thread::get_id())
    , Receiver(std::make_unique<QObject>())
{
}

TQtMainThread::~TQtMainThread()
{
    Shutdown();
}

bool TQtMainThread::IsMainThread() const
{
    return std::this_thread::get_id() == MainId;
}

void TQtMainThread::RunGuarded(const std::function<void()>& Work)
{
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

void TQtMainThread::WakeLoop()
{
    // Posting is safe from any thread; the call runs in the receiver's (the main) thread.
    QMetaObject::invokeMethod(
        Receiver.get(),
        [this] {
            // Only what is queued now, so a flood of queued work cannot starve painting;
            // anything that arrives meanwhile has posted its own wake.
            size_t count = 0;
            {
                std::lock_guard lock(Mutex);
                count = Items.size();
            }
            while (count-- > 0 && RunOne()) { }
        },
        Qt::QueuedConnection);
}

void TQtMainThread::Post(std::shared_ptr<TItem> Item)
{
    {
        std::lock_guard lock(Mutex);
        if (Closed)
            return;
        Items.push_back(std::move(Item));
        Arrived.notify_all();
    }
    WakeLoop();
}

bool TQtMainThread::RunOne()
{
    std::shared_ptr<TItem> item;
    {
        std::lock_guard lock(Mutex);
        if (Items.empty())
            return false;
        item = std::move(Items.front());
        Items.pop_front();
    }
    RunGuarded(item->Work);
    std::lock_guard lock(Mutex);
    item->Done = true;
    if (item->Waited)
        item->Finished.notify_all();
    return true;
}

bool TQtMainThread::Synchronize(std::function<void()> Work)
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
    Arrived.notify_all();
    lock.unlock();
    WakeLoop();
    lock.lock();
    item->Finished.wait(lock, [&] { return item->Done || Closed; });
    return item->Done;
}

void TQtMainThread::Queue(std::function<void()> Work)
{
    auto item = std::make_shared<TItem>();
    item->Work = std::move(Work);
    Post(std::move(item));
}

void TQtMainThread::ProcessPending()
{
    while (RunOne()) { }
}

void TQtMainThread::WaitAndProcess(std::chrono::milliseconds Duration)
{
    // A plain wait, not a nested event loop: once the application is quitting a nested
    // loop returns at once, and user input must not start commands in the middle of one.
    const auto deadline = TClock::now() + Duration;
    for (;;) {
        ProcessPending();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        const auto now = TClock::now();
        if (now >= deadline)
            return;
        std::unique_lock lock(Mutex);
        Arrived.wait_until(lock, std::min(deadline, now + EventSlice), [&] { return !Items.empty() || Closed; });
        if (Closed)
            return;
    }
}

void TQtMainThread::After(std::chrono::milliseconds Delay, std::function<void()> Work)
{
    auto start = [this, Delay, Work = std::move(Work)]() mutable {
        QTimer::singleShot(Delay, Receiver.get(), [this, Work = std::move(Work)] { RunGuarded(Work); });
    };
    if (IsMainThread()) {
        start();
        return;
    }
    {
        std::lock_guard lock(Mutex);
        if (Closed)
            return;
    }
    QMetaObject::invokeMethod(Receiver.get(), std::move(start), Qt::QueuedConnection);
}

void TQtMainThread::Shutdown()
{
    std::lock_guard lock(Mutex);
    Closed = true;
    for (auto& item : Items)
        if (item->Waited)
            item->Finished.notify_all();
    Items.clear();
    Arrived.notify_all();
}
