// Modbus UDP against Modbus TCP on one port number, in the same run: a closed loop of reads
// of 125 holding registers over loopback, one master per benchmark thread. TCP serves each
// master on a thread of its own; UDP serves every datagram on one thread.
#include "common/net/UdpServer.h"
#include "modbus/server/DatagramRequest.h"
#include "modbus/server/ModBusServer.h"
#include "support/DatagramClient.h"
#include "support/LoopbackClient.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A read of 125 holding registers from address 0, and the length of its answer.
const std::vector<uint8_t> ReadFrame { 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x00, 0x00, 0x7D };
constexpr size_t AnswerSize = 259;

// The TCP server and the datagram server beside it, made once for every benchmark.
struct TServers {
    TServers()
    {
        Tcp.SetDefaultPort(0);
        Tcp.SetOnReadHoldingRegisters(
            [](TConnection&, int32_t RegNr, int32_t Count, TModRegisterData& Data, const TModBusRequestBuffer&) {
                for (int32_t i = 0; i < Count; ++i)
                    Data[i] = static_cast<uint16_t>(RegNr + i);
            });
        Tcp.SetActive(true);
        Udp.Start(Tcp.BoundPort());
    }
    TModBusServer Tcp;
    TUdpServer Udp { [this](std::span<const uint8_t> Datagram, TConnection& Sender) {
        ServeDatagram(Tcp, Datagram, Sender);
    } };
};

TServers& Servers()
{
    static TServers servers;
    return servers;
}

void BM_TcpReadOf125Registers(benchmark::State& State)
{
    TLoopbackClient client(Servers().Tcp.BoundPort());
    for (auto _ : State) {
        client.Send(ReadFrame);
        if (client.Receive(AnswerSize).size() != AnswerSize) {
            State.SkipWithError("no whole answer");
            break;
        }
    }
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_TcpReadOf125Registers)->Threads(1)->Threads(4)->UseRealTime();

void BM_UdpReadOf125Registers(benchmark::State& State)
{
    TDatagramClient client(Servers().Udp.BoundPort());
    for (auto _ : State) {
        client.Send(ReadFrame);
        if (client.Receive(std::chrono::seconds(2)).size() != AnswerSize) {
            State.SkipWithError("no whole answer");
            break;
        }
    }
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_UdpReadOf125Registers)->Threads(1)->Threads(4)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
