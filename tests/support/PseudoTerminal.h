#pragma once
// A pseudo-terminal standing in for a serial line in tests and benchmarks, and a cable that
// joins two of them. Every wait here is bounded by a deadline.
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <string>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace PtyPeers {

using TBytes = std::vector<uint8_t>;
using TClock = std::chrono::steady_clock;

/// Reads exactly Count bytes from Fd by Deadline; fewer when the time ran out or Fd ended.
inline TBytes ReadFor(int Fd, size_t Count, TClock::time_point Deadline)
{
    TBytes bytes(Count);
    size_t got = 0;
    while (got < Count) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(Deadline - TClock::now()).count();
        pollfd fd { Fd, POLLIN, 0 };
        if (left <= 0 || ::poll(&fd, 1, static_cast<int>(left)) <= 0)
            break;
        const ssize_t n = ::read(Fd, bytes.data() + got, Count - got);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

inline void WriteAllTo(int Fd, const TBytes& Bytes)
{
    size_t done = 0;
    while (done < Bytes.size()) {
        const ssize_t n = ::write(Fd, Bytes.data() + done, Bytes.size() - done);
        if (n < 0 && errno != EINTR && errno != EAGAIN)
            throw std::runtime_error("write failed");
        if (n > 0)
            done += static_cast<size_t>(n);
    }
}

/// A pseudo-terminal pair: the device under test opens SlavePath, the peer uses Master.
class TPty {
public:
    TPty()
    {
        char name[256] = "";
        if (openpty(&MasterFd, &SlaveFd, name, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        SlavePath = name;
    }
    ~TPty()
    {
        CloseMaster();
        ::close(SlaveFd);
    }
    TPty(const TPty&) = delete;
    TPty& operator=(const TPty&) = delete;

    void CloseMaster()
    {
        if (MasterFd >= 0)
            ::close(MasterFd);
        MasterFd = -1;
    }
    void Write(const TBytes& Bytes) const { WriteAllTo(MasterFd, Bytes); }
    TBytes Read(size_t Count, std::chrono::milliseconds Within) const
    {
        return ReadFor(MasterFd, Count, TClock::now() + Within);
    }

    int MasterFd = -1;
    int SlaveFd = -1; ///< kept open, so the slave's settings can be read back
    std::string SlavePath;
};

/// Copies bytes both ways between the masters of two pseudo-terminals, as a null-modem
/// cable joins two serial ports.
class TPtyCable {
public:
    TPtyCable(int MasterA, int MasterB)
        : Wake(eventfd(0, EFD_CLOEXEC))
        , Thread([this, MasterA, MasterB] { Run(MasterA, MasterB); })
    {
    }
    ~TPtyCable()
    {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(Wake, &one, sizeof one);
        Thread.join();
        ::close(Wake);
    }

private:
    void Run(int A, int B)
    {
        uint8_t buffer[512];
        for (;;) {
            pollfd fds[3] = { { A, POLLIN, 0 }, { B, POLLIN, 0 }, { Wake, POLLIN, 0 } };
            if (::poll(fds, 3, -1) < 0 && errno != EINTR)
                return;
            if (fds[2].revents != 0)
                return;
            for (int i = 0; i < 2; ++i) {
                if ((fds[i].revents & POLLIN) == 0)
                    continue;
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0)
                    WriteAllTo(i == 0 ? B : A, TBytes(buffer, buffer + n));
            }
        }
    }

    const int Wake;
    std::thread Thread;
};

} // namespace PtyPeers
