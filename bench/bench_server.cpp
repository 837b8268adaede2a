// The Modbus request step without a socket: a frame in, a reply out.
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

// A read of 125 holding registers from address 0.
const std::vector<uint8_t> ReadFrame { 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x00, 0x00, 0x7D };

// A server that answers reads with RegNr + i, active on a free port so replies go out.
class TServerFixture {
public:
    explicit TServerFixture(TFunctionSet Functions = TFunctionSet::Classic())
    {
        Server.SetDefaultPort(0);
        Server.SetOptions({ .Functions = Functions });
        Server.SetOnReadHoldingRegisters(
            [](TConnection&, int32_t RegNr, int32_t Count, TModRegisterData& Data, const TModBusRequestBuffer&) {
                for (int32_t i = 0; i < Count; ++i)
                    Data[i] = static_cast<uint16_t>(RegNr + i);
            });
        Server.SetActive(true);
    }
    TModBusServer Server;
    TNullConnection Connection;
};

void BM_ServeReadOf125Registers(benchmark::State& State)
{
    TServerFixture fixture;
    for (auto _ : State)
        fixture.Server.ServeRequest(ReadFrame, fixture.Connection);
    if (fixture.Connection.Sent != static_cast<size_t>(State.iterations()) * 259)
        State.SkipWithError("a reply was not 259 bytes");
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_ServeReadOf125Registers);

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
        fixture = new TServerFixture(State.range(0) == 0 ? TFunctionSet::Classic() : TFunctionSet::Every());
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
