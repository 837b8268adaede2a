// Requests per second through the serial gateway at 115200 baud, against what the line
// itself would allow. The serial side is a pseudo-terminal, which has no baud rate: bytes
// arrive at once, so the only line time the gateway really waits is the silence that ends
// each frame. The line limit is what a real 115200 baud line would take for the same
// frames: request and answer on the wire plus the frame-end silence after each.
#include "modbus/GatewayPeers.h"

#include "modbus/gateway/Gateway.h"
#include "modbus/gateway/RtuFramer.h"

#include <benchmark/benchmark.h>

using namespace GatewayPeers;

namespace {

void GatewayRoundTrip(benchmark::State& State)
{
    const uint16_t count = static_cast<uint16_t>(State.range(0));
    TPty pty;
    TModbusTestServer server;
    server.Start();
    TGatewayFrm gateway;
    TComSettings& settings = gateway.ComPort().Settings();
    settings.Port = pty.SlavePath;
    settings.BaudRate = TBaudRate::Br115200;
    std::string error;
    if (!gateway.StartGateway(server.Port(), error)) {
        State.SkipWithError(error.c_str());
        return;
    }
    const TBytes request = WithCrc({ 1, 3, 0, 0, static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count) });
    const size_t answerSize = 5 + 2 * size_t { count };
    const auto start = TClock::now();
    for (auto _ : State) {
        pty.Write(request);
        if (pty.Read(answerSize, std::chrono::seconds(3)).size() != answerSize) {
            State.SkipWithError("no answer");
            break;
        }
    }
    const double elapsed = std::chrono::duration<double>(TClock::now() - start).count();
    const double bitsPerCharacter = CharacterBits(settings);
    const double silence = static_cast<double>(FrameSilence(settings).count()) / 1e6;
    const double lineSeconds
        = static_cast<double>(request.size() + answerSize) * bitsPerCharacter / settings.BaudValue() + 2 * silence;
    State.SetItemsProcessed(State.iterations());
    State.counters["line_limit_per_s"] = 1.0 / lineSeconds;
    State.counters["ratio_to_line"] = lineSeconds * static_cast<double>(State.iterations()) / elapsed;
    State.counters["silence_us"] = silence * 1e6;
}

} // namespace

// Quantities: the smallest read, the worked example's ten registers, the largest read.
BENCHMARK(GatewayRoundTrip)->Arg(1)->Arg(10)->Arg(125)->UseRealTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
