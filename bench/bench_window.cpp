// Write storm against the emulator's window: a master writes 10 000 registers a second at
// random into 65 535 registers for 10 s while the window shows the register table. Reports
// the main event loop's latency (how late a probe posted every 10 ms is taken; target p99
// under 50 ms) and the CPU time the main thread spent. Runs on Qt's offscreen platform
// unless QT_QPA_PLATFORM says otherwise. With "four", the project has four full tables
// (65 535 coils and, of their own, as many input registers and discrete inputs), each on
// its page.
//   bench_window [seconds] [writes per second] [four]
#include "common/headless/SignalWaiter.h"
#include "common/qt/QtApplication.h"
#include "common/qt/QtMainThread.h"
#include "emulator/gui/MainFrm.h"
#include "support/LoopbackClient.h"
#include "support/TempFolder.h"

#include <QAction>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <random>
#include <string_view>
#include <thread>

namespace {
using TClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double ThreadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Writes single registers (function 6) at Rate per second in 1 ms slices, each slice's
// requests sent together and their answers read before the next slice.
long Storm(uint16_t Port, int Rate, std::chrono::seconds Length, const std::atomic<bool>& Stop)
{
    TLoopbackClient client(Port);
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> address(0, 65534);
    const int perSlice = std::max(1, Rate / 1000);
    long written = 0;
    uint16_t tid = 0;
    const auto end = TClock::now() + Length;
    auto slice = TClock::now();
    std::vector<uint8_t> batch;
    while (TClock::now() < end && !Stop) {
        batch.clear();
        for (int i = 0; i < perSlice; ++i) {
            const int a = address(random);
            const auto value = static_cast<uint16_t>(written + i);
            ++tid;
            batch.insert(batch.end(),
                { uint8_t(tid >> 8), uint8_t(tid), 0, 0, 0, 6, 1, 6, uint8_t(a >> 8), uint8_t(a), uint8_t(value >> 8),
                    uint8_t(value) });
        }
        if (!client.Send(batch) || client.Receive(batch.size()).size() != batch.size())
            break;
        written += perSlice;
        slice += 1ms;
        std::this_thread::sleep_until(slice);
    }
    return written;
}

} // namespace

int main(int argc, char** argv)
{
    BlockCloseSignals();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const auto length = std::chrono::seconds(argc > 1 ? std::atoi(argv[1]) : 10);
    const int rate = argc > 2 ? std::atoi(argv[2]) : 10000;
    const bool fourTables = argc > 3 && std::string_view(argv[3]) == "four";
    auto application = CreateQtApplication(argc, argv);
    TTempFolder folder;
    TQtMainThread mainThread;
    TRecentList recent("Regsim", folder.Path());
    TMainFrm frm(mainThread, recent, QUrl());
    frm.resize(1000, 800);
    frm.show();
    TEmulator& emulator = frm.Emulator();
    emulator.Memory.SetNumRegisters(65535);
    emulator.Settings.TcpIpPort = 0;
    frm.findChild<QAction*>("NewMenu")->trigger();
    if (fourTables) {
        emulator.Memory.SetNumBits(65535);
        emulator.Memory.FillBits(true, 0);
        emulator.Project.SetInputTables(TInputRegisterMode::Own, 65535, TDiscreteInputMode::Own, 65535);
        frm.RefreshGrids();
    }
    frm.findChild<QAction*>("ConnectMenu")->trigger();
    if (!emulator.Running()) {
        std::fputs("bench_window: the emulator did not start\n", stderr);
        return 1;
    }
    // Keep the rows the storm writes most visible: the table shows its top rows.
    frm.RegistersWordSGrid()->scrollToTop();

    std::atomic<bool> stop { false };
    std::atomic<long> written { 0 };
    std::vector<double> latencies;
    std::thread master([&] { written = Storm(emulator.ServerPort(), rate, length, stop); });
    std::atomic<bool> stormDone { false };
    std::thread prober([&] {
        while (!stormDone) {
            const auto posted = TClock::now();
            QMetaObject::invokeMethod(
                &frm,
                [&, posted] {
                    latencies.push_back(std::chrono::duration<double, std::milli>(TClock::now() - posted).count());
                },
                Qt::QueuedConnection);
            std::this_thread::sleep_for(10ms);
        }
    });
    const double cpuStart = ThreadCpuSeconds();
    const auto wallStart = TClock::now();
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (TClock::now() - wallStart > length + 2s)
            stop = true;
        if (TClock::now() - wallStart >= length + 200ms && written > 0)
            QCoreApplication::quit();
    });
    poll.start();
    QCoreApplication::exec();
    const double cpu = ThreadCpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(TClock::now() - wallStart).count();
    stop = true;
    stormDone = true;
    master.join();
    prober.join();
    QCoreApplication::processEvents();
    frm.findChild<QAction*>("ConnectMenu")->trigger();

    std::sort(latencies.begin(), latencies.end());
    auto percentile = [&](double p) {
        return latencies.empty() ? 0.0 : latencies[static_cast<size_t>(p * static_cast<double>(latencies.size() - 1))];
    };
    std::printf("writes: %ld in %lld s (%.0f/s) into 65535 registers%s\n", written.load(),
        static_cast<long long>(length.count()),
        static_cast<double>(written.load()) / static_cast<double>(length.count()),
        fourTables ? ", four full tables on their pages" : "");
    std::printf("event loop latency over %zu probes: p50 %.2f ms, p99 %.2f ms, max %.2f ms (target p99 < 50 ms)\n",
        latencies.size(), percentile(0.5), percentile(0.99), latencies.empty() ? 0.0 : latencies.back());
    std::printf("main thread CPU: %.2f s (%.0f %% of one core)\n", cpu, 100.0 * cpu / wall);
    return 0;
}
