#include "common/qt/QtMainThread.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

namespace {
// While the main thread waits for other threads it still repaints and runs its timers
// this often; queued work wakes it at once.
constexpr std::chrono::milliseconds EventSlice { 20 };
}

TQtMainThread::TQtMainThread()
    : Receiver(std::make_unique<QObject>())
    , Queued([this] { WakeLoop(); },
          [this](const std::string& Message) {
              if (OnError)
                  OnError(Message);
          })
{
}

TQtMainThread::~TQtMainThread()
{
    Shutdown();
}

bool TQtMainThread::IsMainThread() const
{
    return Queued.IsMainThread();
}

void TQtMainThread::WakeLoop()
{
    // Posting is safe from any thread; the call runs in the receiver's (the main) thread.
    // Only what is queued by then runs, so a flood of work cannot starve painting;
    // anything that arrives meanwhile has posted its own wake.
    QMetaObject::invokeMethod(
        Receiver.get(), [this] { Queued.RunQueuedNow(); }, Qt::QueuedConnection);
}

bool TQtMainThread::Synchronize(std::function<void()> Work)
{
    return Queued.Synchronize(std::move(Work));
}

void TQtMainThread::Queue(std::function<void()> Work)
{
    Queued.Queue(std::move(Work));
}

void TQtMainThread::ProcessPending()
{
    while (Queued.RunOne()) { }
}

void TQtMainThread::WaitAndProcess(std::chrono::milliseconds Duration)
{
    // A plain wait, not a nested event loop: once the application is quitting a nested
    // loop returns at once, and user input must not start commands in the middle of one.
    const auto deadline = TMainThreadQueue::TClock::now() + Duration;
    for (;;) {
        ProcessPending();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        const auto now = TMainThreadQueue::TClock::now();
        if (now >= deadline)
            return;
        if (!Queued.WaitForWork(std::min(deadline, now + EventSlice)))
            return;
    }
}

void TQtMainThread::After(std::chrono::milliseconds Delay, std::function<void()> Work)
{
    auto start = [this, Delay, Work = std::move(Work)]() mutable {
        QTimer::singleShot(Delay, Receiver.get(), [this, Work = std::move(Work)] { Queued.RunGuarded(Work); });
    };
    if (IsMainThread()) {
        start();
        return;
    }
    if (Queued.IsShutDown())
        return;
    QMetaObject::invokeMethod(Receiver.get(), std::move(start), Qt::QueuedConnection);
}

void TQtMainThread::Shutdown()
{
    Queued.Shutdown();
}
