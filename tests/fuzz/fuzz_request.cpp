// libFuzzer target for the Modbus request path: framer and request step. The first input
// byte picks the size of the pieces the rest arrives in.
#include "modbus/server/ModBusServer.h"
#include "modbus/wire/ModbusFramer.h"

#include <cstdlib>

namespace {

class TNullConnection : public TConnection {
public:
    std::string PeerIP() const override { return "127.0.0.1"; }
    void Write(std::span<const uint8_t> Bytes) override
    {
        // Every reply is a whole frame whose length field counts its bytes.
        if (Bytes.size() < ExceptionReplySize || GetWord(Bytes, RecLengthOffset) != Bytes.size() - 6)
            std::abort();
    }
    void Close() override { }
    bool WaitClosed(std::chrono::milliseconds) override { return false; }
    std::optional<TTcpEndpoints> Endpoints() const override { return std::nullopt; }
};

// Serves registers and bits 1 to 100; an event beyond them is a fault of the range test.
TModBusServer& Server()
{
    static TModBusServer server;
    static bool ready = false;
    if (!ready) {
        auto check = [](int32_t RegNr, int32_t Count) {
            if (RegNr < 1 || RegNr + Count > 101)
                std::abort();
        };
        server.SetDefaultPort(0);
        server.SetOptions({ .MaxRegister = 101, .MaxCoil = 101 });
        server.SetOnReadHoldingRegisters([=](TConnection&, int32_t RegNr, int32_t Count, TModRegisterData&,
                                             const TModBusRequestBuffer&) { check(RegNr, Count); });
        server.SetOnReadCoils([=](TConnection&, int32_t RegNr, int32_t Count, TModCoilData&,
                                  const TModBusRequestBuffer&) { check(RegNr, Count); });
        server.SetOnWriteRegisters([=](TConnection&, int32_t RegNr, int32_t Count, const TModRegisterData&,
                                       const TModBusRequestBuffer&) { check(RegNr, Count); });
        server.SetOnWriteCoils([=](TConnection&, int32_t RegNr, int32_t Count, const TModCoilData&,
                                   const TModBusRequestBuffer&) { check(RegNr, Count); });
        server.SetActive(true);
        ready = true;
    }
    return server;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size == 0)
        return 0;
    const size_t piece = Data[0] % 32 + 1;
    const std::span<const uint8_t> stream(Data + 1, Size - 1);
    TModBusFramer framer;
    TNullConnection connection;
    for (size_t at = 0; at < stream.size(); at += piece) {
        framer.Feed(stream.subspan(at, std::min(piece, stream.size() - at)));
        std::span<const uint8_t> frame;
        TFrameStatus status;
        while ((status = framer.Next(frame)) == TFrameStatus::Complete)
            Server().ServeRequest(frame, connection);
        if (status == TFrameStatus::Broken)
            return 0;
    }
    return 0;
}
