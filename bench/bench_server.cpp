// The Modbus request step without a socket: a frame in, a reply out; and its access map's
// check, for a read that meets no rule, without a map and beside rules elsewhere.
#include "modbus/server/ModBusServer.h"
#include "modbus/wire/ModbusFramer.h"

#include <benchmark/benchmark.h>

namespace {

// Takes replies the way a socket would, without the system call.
class TNullConnection : public TConnection {
public:
    std::string PeerIP() const override { return "127.0.0.1"; }
    void Write(std::span<const uint8_t> Bytes) override { Sent += Bytes.size(); }
    void Close() override { }
    bool WaitClosed(std::chrono::milliseconds) override { return false; }
    std::optional<TTcpEndpoints> Endpoints() const override { return std::nullopt; }
    size_t Sent = 0;
};

// A read of 125 holding registers from address 0, and one of 125 input registers.
const std::vector<uint8_t> ReadFrame { 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x00, 0x00, 0x7D };
const std::vector<uint8_t> ReadInputFrame { 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x04, 0x00, 0x00, 0x00, 0x7D };

// Twenty gaps and twenty read-only ranges past address 1000 in each table.
TModBusAccessMap MapElsewhere()
{
    std::vector<TAddressRange> gaps;
    std::vector<TAddressRange> readOnly;
    for (uint16_t i = 0; i < 20; ++i) {
        gaps.push_back({ static_cast<uint16_t>(1000 + 100 * i), static_cast<uint16_t>(1000 + 100 * i + 9) });
        readOnly.push_back({ static_cast<uint16_t>(1050 + 100 * i), static_cast<uint16_t>(1050 + 100 * i + 9) });
    }
    const TAccessRules rules { TAddressRanges(gaps), TAddressRanges(readOnly) };
    return { rules, rules, rules, rules };
}

// A server that answers reads of both register functions with RegNr + i, active on a free
// port so replies go out.
class TServerFixture {
public:
    explicit TServerFixture(TModBusServerOptions Options = {})
    {
        Server.SetDefaultPort(0);
        Server.SetOptions(std::move(Options));
        const auto fill
            = [](TConnection&, int32_t RegNr, int32_t Count, TModRegisterData& Data, const TModBusRequestBuffer&) {
                  for (int32_t i = 0; i < Count; ++i)
                      Data[i] = static_cast<uint16_t>(RegNr + i);
              };
        Server.SetOnReadHoldingRegisters(fill);
        Server.SetOnReadInputRegisters(fill);
        Server.SetActive(true);
    }
    TModBusServer Server;
    TNullConnection Connection;
};

void ServeFrame(benchmark::State& State, const std::vector<uint8_t>& Frame, TModBusServerOptions Options = {})
{
    TServerFixture fixture(std::move(Options));
    for (auto _ : State)
        fixture.Server.ServeRequest(Frame, fixture.Connection);
    if (fixture.Connection.Sent != static_cast<size_t>(State.iterations()) * 259)
        State.SkipWithError("a reply was not 259 bytes");
    State.SetItemsProcessed(State.iterations());
}

void BM_ServeReadOf125Registers(benchmark::State& State)
{
    ServeFrame(State, ReadFrame);
}
BENCHMARK(BM_ServeReadOf125Registers);

void BM_ServeReadOf125InputRegisters(benchmark::State& State)
{
    ServeFrame(State, ReadInputFrame);
}
BENCHMARK(BM_ServeReadOf125InputRegisters);

void BM_ServeReadOf125RegistersBesideRules(benchmark::State& State)
{
    ServeFrame(State, ReadFrame, { .Access = MapElsewhere() });
}
BENCHMARK(BM_ServeReadOf125RegistersBesideRules);

void BM_ServeReadOf125InputRegistersBesideRules(benchmark::State& State)
{
    ServeFrame(State, ReadInputFrame, { .MaxInputRegister = DefaultMaxRegister, .Access = MapElsewhere() });
}
BENCHMARK(BM_ServeReadOf125InputRegistersBesideRules);

void BM_ServeReadOf125RegistersCounted(benchmark::State& State)
{
    const auto counters = std::make_shared<TRequestCounters>();
    TServerFixture fixture({ .Counters = counters });
    for (auto _ : State)
        fixture.Server.ServeRequest(ReadFrame, fixture.Connection);
    if (counters->Counts().ByFunction[3] != static_cast<uint64_t>(State.iterations()))
        State.SkipWithError("a request was not counted");
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_ServeReadOf125RegistersCounted);

// The same request as the connection loop handles it: fed to the framer, then served.
void BM_FrameAndServeReadOf125Registers(benchmark::State& State)
{
    TServerFixture fixture;
    TModBusFramer framer;
    std::span<const uint8_t> frame;
    for (auto _ : State) {
        framer.Feed(ReadFrame);
        while (framer.Next(frame) == TFrameStatus::Complete)
            fixture.Server.ServeRequest(frame, fixture.Connection);
    }
    if (fixture.Connection.Sent != static_cast<size_t>(State.iterations()) * 259)
        State.SkipWithError("a reply was not 259 bytes");
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_FrameAndServeReadOf125Registers);

// One server for several connections at once, as masters side by side reach it: what the
// state they share costs them, with the standard set (0) and with every function served
// (1), where the communication counters and event log count each request.
void BM_ServeReadOf125RegistersSharedServer(benchmark::State& State)
{
    static TServerFixture* fixture = nullptr;
    if (State.thread_index() == 0)
        fixture = new TServerFixture(
            { .Functions = State.range(0) == 0 ? TFunctionSet::Classic() : TFunctionSet::Every() });
    TNullConnection connection;
    for (auto _ : State)
        fixture->Server.ServeRequest(ReadFrame, connection);
    if (connection.Sent != static_cast<size_t>(State.iterations()) * 259)
        State.SkipWithError("a reply was not 259 bytes");
    State.SetItemsProcessed(State.iterations());
    if (State.thread_index() == 0) {
        delete fixture;
        fixture = nullptr;
    }
}
BENCHMARK(BM_ServeReadOf125RegistersSharedServer)->Arg(0)->Arg(1)->ThreadRange(1, 4)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
