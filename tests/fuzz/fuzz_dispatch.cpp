// libFuzzer target for the dispatcher's front port: each input is one master's byte
// stream, sent on a real loopback connection to a dispatch server in front of three
// stand-in emulators (units 1 to 3): one plain, one that puts an answer to nothing before
// each real one, one that closes its connection after every third answer. Every frame the
// master gets back must be whole and answer, in order, one of the requests it sent to a
// known unit, under that request's transaction identifier; and the dispatcher must have
// ended the connection soon after the master stopped sending.
#include "common/headless/HeadlessMainThread.h"
#include "dispatcher/core/DispatchServer.h"
#include "modbus/GatewayPeers.h"
#include "modbus/wire/ModbusFramer.h"
#include "support/LoopbackClient.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using GatewayPeers::Mbap;
using GatewayPeers::TBytes;
using GatewayPeers::TModbusTestServer;

uint16_t Tid(std::span<const uint8_t> Frame)
{
    return GetWord(Frame, TransactionIDOffset);
}

// The dispatcher and its emulators, started once for the whole run.
struct TRig {
    THeadlessMainThread MainThread;
    TEventLog EventLog { "fuzz" };
    TDispatcherSettings Settings { 0, 0, false };
    TUnitTable Table;
    std::vector<std::unique_ptr<TModbusTestServer>> Emulators;
    std::unique_ptr<TDispatchFrm> Dispatch;

    TRig()
    {
        StartEmulators();
        Table.Load({ { 1, "a" }, { 2, "b" }, { 3, "c" } });
        Dispatch = std::make_unique<TDispatchFrm>(MainThread, EventLog, Settings, Table);
        Dispatch->FrontWorkers = 2;
        Dispatch->EmulatorLinks = 1;
        Dispatch->StartDispatcher();
    }

    void StartEmulators()
    {
        // Three consecutive free ports: the rows' emulator ports.
        for (uint16_t base = 20000; base < 60000; base += 3) {
            try {
                for (uint16_t i = 0; i < 3; ++i) {
                    Emulators.push_back(std::make_unique<TModbusTestServer>());
                    Emulators.back()->KeepEveryConnection();
                    Emulators.back()->Start(static_cast<uint16_t>(base + i));
                }
                Settings.RedirectIPPort = base;
                break;
            } catch (const std::runtime_error&) {
                Emulators.clear();
            }
        }
        if (Emulators.size() != 3)
            std::abort();
        TModbusTestServer& stray = *Emulators[1];
        stray.SetResponder([&stray](const TBytes& Request, size_t) {
            TBytes bytes = Mbap(static_cast<uint16_t>(Tid(Request) + 1), { Request[6], 3, 2, 0xBA, 0xD0 });
            const TBytes answer = stray.Serve(Request).Bytes;
            bytes.insert(bytes.end(), answer.begin(), answer.end());
            return TModbusTestServer::TAnswer { bytes };
        });
        TModbusTestServer& closing = *Emulators[2];
        closing.SetResponder([&closing](const TBytes& Request, size_t Index) {
            TModbusTestServer::TAnswer answer = closing.Serve(Request);
            answer.CloseAfter = Index % 3 == 2;
            return answer;
        });
    }
};

TRig& Rig()
{
    static TRig* rig = new TRig; // never destroyed: connection threads may outlive a run
    return *rig;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    TRig& rig = Rig();
    // The requests the master sends, in order, up to where its stream breaks.
    std::vector<std::pair<uint16_t, uint8_t>> expected;
    TModBusFramer framer(Size + 1);
    framer.Feed(std::span(Data, Size));
    std::span<const uint8_t> frame;
    while (framer.Next(frame) == TFrameStatus::Complete)
        if (frame[UnitIDOffset] >= 1 && frame[UnitIDOffset] <= 3)
            expected.emplace_back(Tid(frame), frame[UnitIDOffset]);

    TLoopbackClient master(rig.Dispatch->BoundPort());
    if (!master.Send(std::vector<uint8_t>(Data, Data + Size)))
        return 0; // closed early: the stream broke before its end
    master.ShutdownSend();
    size_t next = 0;
    for (;;) {
        const TBytes header = master.Receive(6, std::chrono::seconds(10));
        if (header.empty())
            break;
        if (header.size() < 6)
            std::abort(); // a cut answer, or the dispatcher hangs
        const TBytes body = master.Receive(GetWord(header, RecLengthOffset), std::chrono::seconds(10));
        if (body.size() != GetWord(header, RecLengthOffset) || body.empty())
            std::abort();
        // Requests without an answer (an emulator that closed) are skipped, never answered late.
        while (next < expected.size() && (expected[next].first != Tid(header) || expected[next].second != body[0]))
            ++next;
        if (next == expected.size())
            std::abort(); // an answer to nothing this master asked, or out of order
        ++next;
    }
    if (!master.WaitClosed(std::chrono::seconds(10)))
        std::abort();
    return 0;
}
