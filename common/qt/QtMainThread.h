#pragma once
// The main thread of a windowed front end: queued work and timers run on the Qt event loop
// of the thread that created this object.
//
// Work queued to the main thread wakes the loop with a posted event, which runs what is
// queued at that moment one piece at a time (see TMainThreadQueue). Work never lets an
// exception into the event loop: a failure goes to OnError.
#include "common/runtime/MainThread.h"
#include "common/runtime/MainThreadQueue.h"

#include <QObject>

#include <memory>
#include <string>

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
    void WakeLoop();

    std::unique_ptr<QObject> Receiver;
    TMainThreadQueue Queued;
};
