// Learning a device from a capture: a pcap of 128 MiB and one of 1 GiB, made here, of 16
// masters polling one device of 10000 registers in blocks of 100, two masters a block:
// reading (FC3 of 100 registers, FC4 of 50) and writing (FC16 of 10). The rate must reach 100 MB/s, and the peak memory
// must not grow with the capture: both captures give the same project, so they must peak alike.
#include "common/net/PcapRecord.h"
#include "emulator/learn/LearnCommand.h"
#include "support/ProcessMemory.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>
#include <fstream>
#include <malloc.h>

namespace {

constexpr int Masters = 16;
constexpr uint64_t Blocks = 100;
constexpr uint16_t Registers = 10000;

void PutBig16(std::vector<uint8_t>& Out, uint16_t Value)
{
    Out.push_back(uint8_t(Value >> 8));
    Out.push_back(uint8_t(Value));
}

std::vector<uint8_t> Mbap(uint16_t Transaction, const std::vector<uint8_t>& Pdu)
{
    std::vector<uint8_t> frame;
    PutBig16(frame, Transaction);
    PutBig16(frame, 0);
    PutBig16(frame, uint16_t(Pdu.size() + 1));
    frame.push_back(1);
    frame.insert(frame.end(), Pdu.begin(), Pdu.end());
    return frame;
}

// Exchange Number's request and answer.
std::pair<std::vector<uint8_t>, std::vector<uint8_t>> Exchange(uint64_t Number)
{
    std::vector<uint8_t> request, answer;
    const uint64_t master = Number % Masters;
    const uint64_t block = (master % 8 + 8 * (Number / Masters)) % (Blocks - Blocks % 8);
    const auto start = uint16_t(block * Registers / Blocks);
    const uint8_t function = Number % 16 == 0 ? 16 : Number % 8 == 0 ? 4 : 3;
    const uint16_t count = function == 16 ? 10 : function == 4 ? 50 : 100;
    request.push_back(function);
    PutBig16(request, start);
    PutBig16(request, count);
    answer = request;
    if (function == 16) {
        request.push_back(uint8_t(2 * count));
        for (uint16_t i = 0; i < count; ++i)
            PutBig16(request, uint16_t(Number + i));
    } else {
        answer.resize(1);
        answer.push_back(uint8_t(2 * count));
        for (uint16_t i = 0; i < count; ++i)
            PutBig16(answer, uint16_t(Number + i));
    }
    return { request, answer };
}

// Writes a capture of at least MiB mebibytes to FileName.
void MakeCapture(const std::string& FileName, size_t MiB)
{
    std::ofstream file(FileName, std::ios::binary);
    const auto header = PcapFileHeader();
    file.write(reinterpret_cast<const char*>(header.data()), header.size());
    size_t written = header.size();
    TEndpoint device;
    device.Address = { 10, 0, 0, 200 };
    device.Port = 502;
    std::vector<uint32_t> masterSeq(Masters, 1000), deviceSeq(Masters, 900000);
    std::vector<uint8_t> out;
    auto time = std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 50));
    for (uint64_t number = 0; written < (MiB << 20); ++number) {
        const int m = int(number % Masters);
        TEndpoint master;
        master.Address = { 10, 0, 1, uint8_t(m) };
        master.Port = uint16_t(40000 + m);
        const auto [request, answer] = Exchange(number);
        const std::vector<uint8_t> q = Mbap(uint16_t(number), request), a = Mbap(uint16_t(number), answer);
        time += std::chrono::microseconds(50);
        AppendPcapRecord(out, { time, master, device, true, masterSeq[m], deviceSeq[m], TcpAck | TcpPsh, q });
        masterSeq[m] += uint32_t(q.size());
        time += std::chrono::microseconds(50);
        AppendPcapRecord(out, { time, device, master, false, deviceSeq[m], masterSeq[m], TcpAck | TcpPsh, a });
        deviceSeq[m] += uint32_t(a.size());
        if (out.size() > (4 << 20)) {
            file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
            written += out.size();
            out.clear();
        }
    }
    file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
}

void BM_LearnFromCapture(benchmark::State& State)
{
    const TTempFolder folder;
    const std::string capture = folder / "field.pcap";
    MakeCapture(capture, size_t(State.range(0)));
    const auto bytes = std::filesystem::file_size(capture);
    // The peak from here on: the learning alone, not the making of the capture nor what an
    // earlier run left to the allocator.
    malloc_trim(0);
    ResetPeakMemory();
    const double before = StatusMiB("VmRSS");
    TLearnOptions options { .Capture = capture, .Unit = 1, .Output = folder / "learnt.RSIM" };
    for (auto _ : State)
        benchmark::DoNotOptimize(LearnFromCapture(options));
    State.SetBytesProcessed(int64_t(bytes) * State.iterations());
    State.counters["capture_MiB"] = double(bytes) / (1 << 20);
    State.counters["peak_growth_MiB"] = StatusMiB("VmHWM") - before;
}
BENCHMARK(BM_LearnFromCapture)->Arg(128)->Arg(1024)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
