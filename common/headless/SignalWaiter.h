#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into work on the main thread. The signals are blocked
// in every thread (call BlockCloseSignals before any thread starts) and read by one thread
// of our own from a signalfd, so no handler ever runs in the middle of other code. The
// thread ends through an eventfd of its own, which no outside signal can reach.
#include "common/base/FileDescriptor.h"
#include "common/runtime/MainThread.h"

#include <functional>
#include <thread>

/// Blocks the close signals for this thread and the threads it starts later; ignores
/// SIGPIPE and SIGUSR1.
void BlockCloseSignals();

class TSignalWaiter {
public:
    /// Queues OnSignal on MainThread for each close signal that arrives; throws
    /// std::system_error when the descriptors cannot be made.
    TSignalWaiter(TMainThread& MainThread, std::function<void(int Signal)> OnSignal);
    ~TSignalWaiter();
    TSignalWaiter(const TSignalWaiter&) = delete;
    TSignalWaiter& operator=(const TSignalWaiter&) = delete;

private:
    void Wait(TMainThread& MainThread, const std::function<void(int Signal)>& OnSignal) const;

    TFileDescriptor SignalFd;
    TFileDescriptor StopFd;
    std::thread Waiter;
};
