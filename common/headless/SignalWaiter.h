#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into work on the main thread. The signals are blocked
// in every thread (call BlockCloseSignals before any thread starts) and taken by one
// thread of our own with sigwait, so no handler ever runs in the middle of other code.
#include "common/runtime/MainThread.h"

#include <functional>
#include <thread>

/// Blocks the close signals for this thread and the threads it starts later; ignores SIGPIPE.
void BlockCloseSignals();

class TSignalWaiter {
public:
    /// Queues OnSignal on MainThread for each close signal that arrives.
    TSignalWaiter(TMainThread& MainThread, std::function<void(int Signal)> OnSignal);
    ~TSignalWaiter();
    TSignalWaiter(const TSignalWaiter&) = delete;
    TSignalWaiter& operator=(const TSignalWaiter&) = delete;

private:
    std::thread Waiter;
};
