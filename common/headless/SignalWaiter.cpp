#include "common/headless/SignalWaiter.h"

#include <csignal>
#include <pthread.h>

namespace {
sigset_t CloseSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    // Wakes the waiter when it is to end.
    sigaddset(&set, SIGUSR1);
    return set;
}
}

void BlockCloseSignals()
{
    std::signal(SIGPIPE, SIG_IGN);
    const sigset_t set = CloseSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TSignalWaiter::TSignalWaiter(TMainThread& MainThread, std::function<void(int Signal)> OnSignal)
    : Waiter([&MainThread, OnSignal = std::move(OnSignal)] {
        const sigset_t set = CloseSignals();
        for (;;) {
            int signal = 0;
            if (sigwait(&set, &signal) != 0 || signal == SIGUSR1)
                return;
            MainThread.Queue([OnSignal, signal] { OnSignal(signal); });
        }
    })
{
}

TSignalWaiter::~TSignalWaiter()
{
    pthread_kill(Waiter.native_handle(), SIGUSR1);
    Waiter.join();
}
