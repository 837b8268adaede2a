#pragma once
// The main thread of a windowed front end: queued work and timers run on the Qt event loop
// of the thread that created this object.
//
// Queued work waits in a queue of our own; a posted event wakes the loop, which takes them
// one at a time, so work that itself waits through WaitAndProcess (stopping a server)
// empties the queue behind it and no work is stranded in an outer batch. Work never
// lets an exception into the event loop: a failure goes to OnError.
#include "common/runtime/MainThread.h"

#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class TQtMainThread : public TMainThread {
public:
    /// The calling thread, which runs the Qt event loop, becomes the main thread.
    TQtMainThread();
    ~TQtMainThread() override;
    TQtMainThread(const TQtMainThread&) = delete;
    TQtMainThread& operator=(const TQtMainThread&) = delete;

    bool Synchronize(std::function<void()> Work) override;
    void Queue(std::function<void()> Work) override;
    void ProcessPending() override;
    void WaitAndProcess(std::chrono::milliseconds Duration) override;
    void After(std::chrono::milliseconds Delay, std::function<void()> Work) override;
    bool IsMainThread() const override;

    /// From now on work is refused, and callers already waiting return false.
    void Shutdown();

    /// Told the text of an error that escaped a piece of work (the general error report).
    std::function<void(const std::string& Message)> OnError;

private:
    struct TItem;
    void Post(std::shared_ptr<TItem> Item);
    bool RunOne();
    void RunGuarded(const std::function<void()>& Work);
    void WakeLoop();

    std::thread::id MainId;
    std::unique_ptr<QObject> Receiver;
    std::mutex Mutex;
    std::condition_variable Arrived;
    std::deque<std::shared_ptr<TItem>> Items;
    bool Closed = false;
};
