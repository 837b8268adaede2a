#include "common/headless/SignalWaiter.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <system_error>
#include <unistd.h>

namespace {
sigset_t CloseSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}
}

void BlockCloseSignals()
{
    std::signal(SIGPIPE, SIG_IGN);
    // Its default would end the program behind the close sequence's back.
    std::signal(SIGUSR1, SIG_IGN);
    const sigset_t set = CloseSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TSignalWaiter::TSignalWaiter(TMainThread& MainThread, std::function<void(int Signal)> OnSignal)
{
    const sigset_t set = CloseSignals();
    SignalFd.Reset(signalfd(-1, &set, SFD_CLOEXEC));
    StopFd.Reset(eventfd(0, EFD_CLOEXEC));
    if (!SignalFd || !StopFd) {
        const int error = errno;
        throw std::system_error(error, std::generic_category(), "signalfd");
    }
    Waiter = std::thread([this, &MainThread, OnSignal = std::move(OnSignal)] { Wait(MainThread, OnSignal); });
}

TSignalWaiter::~TSignalWaiter()
{
    // Adding 1 to an eventfd counter fails only when interrupted.
    const uint64_t one = 1;
    while (write(StopFd.Get(), &one, sizeof one) < 0 && errno == EINTR) { }
    Waiter.join();
}

void TSignalWaiter::Wait(TMainThread& MainThread, const std::function<void(int Signal)>& OnSignal) const
{
    for (;;) {
        pollfd fds[] = { { SignalFd.Get(), POLLIN, 0 }, { StopFd.Get(), POLLIN, 0 } };
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        signalfd_siginfo info {};
        if (read(SignalFd.Get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info))
            MainThread.Queue([OnSignal, signal = static_cast<int>(info.ssi_signo)] { OnSignal(signal); });
    }
}
