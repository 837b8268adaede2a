// The access map's check in the request step: a read of 125 holding registers that meets
// no rule, with no map and with a map whose rules lie elsewhere in every table, and the
// same read of input registers of their own.
#include "modbus/server/ModBusServer.h"

#include <benchmark/benchmark.h>

namespace {

class TNullConnection : public TConnection {
public:
    std::string PeerIP() const override { return "127.0.0.1"; }
    void Write(std::span<const uint8_t> Bytes) override { Sent += Bytes.size(); }
    void Close() override { }
    bool WaitClosed(std::chrono::milliseconds) override { return false; }
    std::optional<TTcpEndpoints> Endpoints() const override { return std::nullopt; }
    size_t Sent = 0;
};

// Reads of 125 registers from address 0, function 3 and function 4.
const std::vector<uint8_t> ReadHolding { 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x00, 0x00, 0x7D };
const std::vector<uint8_t> ReadInput { 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x04, 0x00, 0x00, 0x00, 0x7D };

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

void Serve(benchmark::State& State, const std::vector<uint8_t>& Frame, const TModBusAccessMap& Map)
{
    TModBusServer server;
    server.SetDefaultPort(0);
    server.SetOptions({ .MaxRegister = 65536, .MaxInputRegister = 65536, .Access = Map });
    const auto fill
        = [](TConnection&, int32_t RegNr, int32_t Count, TModRegisterData& Data, const TModBusRequestBuffer&) {
              for (int32_t i = 0; i < Count; ++i)
                  Data[i] = static_cast<uint16_t>(RegNr + i);
          };
    server.SetOnReadHoldingRegisters(fill);
    server.SetOnReadInputRegisters(fill);
    server.SetActive(true);
    TNullConnection connection;
    for (auto _ : State)
        server.ServeRequest(Frame, connection);
    if (connection.Sent != static_cast<size_t>(State.iterations()) * 259)
        State.SkipWithError("a reply was not 259 bytes");
    State.SetItemsProcessed(State.iterations());
}

void BM_ReadOf125RegistersWithoutMap(benchmark::State& State)
{
    Serve(State, ReadHolding, {});
}
BENCHMARK(BM_ReadOf125RegistersWithoutMap);

void BM_ReadOf125RegistersBesideRules(benchmark::State& State)
{
    Serve(State, ReadHolding, MapElsewhere());
}
BENCHMARK(BM_ReadOf125RegistersBesideRules);

void BM_ReadOf125InputRegistersWithoutMap(benchmark::State& State)
{
    Serve(State, ReadInput, {});
}
BENCHMARK(BM_ReadOf125InputRegistersWithoutMap);

void BM_ReadOf125InputRegistersBesideRules(benchmark::State& State)
{
    Serve(State, ReadInput, MapElsewhere());
}
BENCHMARK(BM_ReadOf125InputRegistersBesideRules);

} // namespace

BENCHMARK_MAIN();
