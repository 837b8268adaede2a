// What 10 000 idle masters cost the Modbus server: threads, descriptors, resident memory,
// the CPU time their connections take while nothing is asked, and how soon one more master
// is answered, with the cap above them (the descriptor limit's) and at them (the one idle
// longest then makes room).
//
// The masters live in a child process, so every figure is the server's own. The child is
// forked before the server starts any thread and uses nothing but system calls.
#include "modbus/server/ModBusServer.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

constexpr int Masters = 10000;

// A field of /proc/self/status, such as "Threads" or "VmRSS" (in kB).
long StatusField(const std::string& Name)
{
    std::ifstream status("/proc/self/status");
    for (std::string field; status >> field;) {
        long value = 0;
        if (field == Name + ":" && status >> value)
            return value;
    }
    return -1;
}

long OpenDescriptors()
{
    const auto entries = std::filesystem::directory_iterator("/proc/self/fd");
    return static_cast<long>(std::distance(begin(entries), end(entries)));
}

double CpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& Time) { return static_cast<double>(Time.tv_sec) + Time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The child: reads the port from Control, connects every socket, reports with one byte on
// Ready, and holds the connections until Control is closed.
[[noreturn]] void HoldMasters(int Control, int Ready, std::vector<int>& Sockets)
{
    uint16_t port = 0;
    if (read(Control, &port, sizeof port) != sizeof port)
        _exit(1);
    rlimit limit {};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    for (int& socket : Sockets) {
        socket = ::socket(AF_INET, SOCK_STREAM, 0);
        if (socket < 0 || connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            _exit(2);
    }
    const char done = 1;
    if (write(Ready, &done, 1) != 1)
        _exit(3);
    char end;
    while (read(Control, &end, 1) > 0) { }
    _exit(0);
}

// Waits up to Limit for Condition; false when it did not come true.
template <class TCondition> bool WaitUntil(TCondition Condition, std::chrono::seconds Limit)
{
    const auto deadline = TClock::now() + Limit;
    while (!Condition()) {
        if (TClock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A new master's read of one register; true when its answer came within 5 s.
bool AskOnce(uint16_t Port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(Port);
    const uint8_t request[] = { 0, 1, 0, 0, 0, 6, 1, 3, 0, 0, 0, 1 };
    uint8_t answer[11];
    size_t got = 0;
    if (socket >= 0 && connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && send(socket, request, sizeof request, MSG_NOSIGNAL) == sizeof request) {
        pollfd wait { socket, POLLIN, 0 };
        while (got < sizeof answer && poll(&wait, 1, 5000) == 1) {
            const ssize_t n = recv(socket, answer + got, sizeof answer - got, 0);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
    }
    if (socket >= 0)
        close(socket);
    return got == sizeof answer;
}

// Argument 1 sets the cap at the masters held.
void BM_HoldTenThousandIdleMasters(benchmark::State& State)
{
    for (auto _ : State) {
        int control[2], ready[2];
        if (pipe2(control, O_CLOEXEC) != 0 || pipe2(ready, O_CLOEXEC) != 0) {
            State.SkipWithError("no pipes");
            return;
        }
        std::vector<int> sockets(Masters, -1);
        const pid_t child = fork();
        if (child == 0) {
            close(control[1]);
            close(ready[0]);
            HoldMasters(control[0], ready[1], sockets);
        }
        close(control[0]);
        close(ready[1]);

        const long threads = StatusField("Threads");
        const long descriptors = OpenDescriptors();
        const long rss = StatusField("VmRSS");
        TModBusServer server;
        server.SetDefaultPort(0);
        if (State.range(0) == 1)
            server.SetMaxConnections(Masters);
        server.SetActive(true);
        const uint16_t port = server.BoundPort();
        const auto start = TClock::now();
        pollfd wait { ready[0], POLLIN, 0 };
        const bool connected = write(control[1], &port, sizeof port) == sizeof port && poll(&wait, 1, 120000) == 1
            && WaitUntil([&] { return server.ConnectionCount() == Masters; }, 60s);
        State.SetIterationTime(std::chrono::duration<double>(TClock::now() - start).count());

        if (connected) {
            State.counters["threads"] = static_cast<double>(StatusField("Threads") - threads);
            State.counters["descriptors"] = static_cast<double>(OpenDescriptors() - descriptors);
            const double rssKiB = static_cast<double>(StatusField("VmRSS") - rss);
            State.counters["rss_MiB"] = rssKiB / 1024;
            State.counters["rss_KiB_per_master"] = rssKiB / Masters;
            // Idle masters should cost no CPU at all: nothing wakes their threads.
            const double cpu = CpuSeconds();
            std::this_thread::sleep_for(2s);
            State.counters["idle_cpu_ms_per_s"] = (CpuSeconds() - cpu) * 1000 / 2;
            const auto asked = TClock::now();
            if (!AskOnce(port))
                State.SkipWithError("the new master got no answer");
            State.counters["new_master_ms"] = std::chrono::duration<double, std::milli>(TClock::now() - asked).count();
        }
        const auto stopping = TClock::now();
        server.SetActive(false);
        State.counters["stop_ms"] = std::chrono::duration<double, std::milli>(TClock::now() - stopping).count();
        close(control[1]);
        close(ready[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (!connected)
            State.SkipWithError("the masters did not all get connected");
    }
}
BENCHMARK(BM_HoldTenThousandIdleMasters)
    ->ArgName("at_cap")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
