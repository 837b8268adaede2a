// libFuzzer target for the request layouts of the functions beyond 1 to 6, 15 and 16: the
// first input byte picks the function, the rest is its data. Every answer must be a whole
// frame of at most a PDU's size, for the function asked or its exception, and every event
// must stay within the tables.
#include "modbus/server/ModBusServer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace {

// The tables run from 1 to Items, and the server gets Items + 1 = 101 as its limit, one past the
// last number. Keep both in step with Check and the size of the register array.
constexpr int32_t Items = 100;
constexpr uint8_t Functions[] = { FcReadExceptionStatus, FcDiagnostics, FcGetCommEventCounter, FcGetCommEventLog,
    FcReportServerID, FcReadFileRecord, FcWriteFileRecord, FcMaskWriteRegister, FcReadWriteMultipleRegisters,
    FcReadFifoQueue, FcEncapsulatedInterface };

// Set for each input before ServeRequest and read back in Write, which has no other way to know
// which function the reply belongs to.
uint8_t Asked = 0;

class TCheckedConnection : public TConnection {
public:
    std::string PeerIP() const override { return "127.0.0.1"; }
    void Write(std::span<const uint8_t> Bytes) override
    {
        // The size test stands first because the later terms read header bytes out of the span. A
        // reply passes with the asked code itself or with that code and the exception flag set.
        if (Bytes.size() < ExceptionReplySize || GetWord(Bytes, RecLengthOffset) != Bytes.size() - LengthFieldEnd
            || Bytes.size() - MbapHeaderSize > MaxPduSize
            || (Bytes[FunctionCodeOffset] != Asked && Bytes[FunctionCodeOffset] != (Asked | ExceptionFlag)))
            std::abort();
    }
    void Close() override { }
    bool WaitClosed(std::chrono::milliseconds) override { return false; }
    std::optional<TTcpEndpoints> Endpoints() const override { return std::nullopt; }
};

void Check(int32_t RegNr, int32_t Count)
{
    // RegNr + Count - 1 is the last item touched: 91 with 10 gives 101 and passes, 92 with 10
    // gives 102 and aborts. A count of 0 is let through.
    if (RegNr < 1 || Count < 0 || RegNr + Count > Items + 1)
        std::abort();
}

// Registers and bits 1 to 100 kept here, with long identification objects.
TModBusServer& Server()
{
    // One element more than Items, so a register number is its own index and element 0 stays
    // unused. Being static, the array needs no capture in the handlers, and values written by one
    // input are still there for the next.
    static std::array<uint16_t, Items + 1> registers {};
    static TModBusServer server;
    static bool ready = false;
    if (!ready) {
        server.SetDefaultPort(0);
        // The product name alone is longer than a PDU, so an identification answer can't hold all
        // the objects at once.
        server.SetOptions({ .MaxRegister = Items + 1,
            .MaxCoil = Items + 1,
            .Functions = TFunctionSet::Every(),
            .Identity = { .VendorName = std::string(200, 'v'),
                .ProductCode = "p",
                .MajorMinorRevision = std::string(250, 'r'),
                .ProductName = std::string(300, 'n'),
                .Extended = { { 128, std::string(100, 'x') }, { 255, "" } } } });
        server.SetOnReadHoldingRegisters(
            [](TConnection&, int32_t RegNr, int32_t Count, TModRegisterData& Data, const TModBusRequestBuffer&) {
                Check(RegNr, Count);
                std::copy_n(registers.begin() + RegNr, Count, Data.begin());
            });
        server.SetOnWriteRegisters(
            [](TConnection&, int32_t RegNr, int32_t Count, const TModRegisterData& Data, const TModBusRequestBuffer&) {
                Check(RegNr, Count);
                std::copy_n(Data.begin(), Count, registers.begin() + RegNr);
            });
        // Only the range is tested here; the coil data is left as the server passed it.
        server.SetOnReadCoils([](TConnection&, int32_t RegNr, int32_t Count, TModCoilData&,
                                  const TModBusRequestBuffer&) { Check(RegNr, Count); });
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
    // The remainder maps every byte to an entry: 13 % 11 = 2 picks FcGetCommEventCounter.
    Asked = Functions[Data[0] % std::size(Functions)];
    // Leaves room for the header and the function code, so the finished frame never exceeds the
    // request buffer.
    const size_t dataSize = std::min(Size - 1, RequestBufferSize - MbapHeaderSize - 1);
    // The length field counts the unit byte, the function code and the data, so 4 data bytes give
    // 6. Its high byte is fixed at 0, which holds only while dataSize + 2 fits in one byte.
    std::vector<uint8_t> frame { 0, 1, 0, 0, 0, static_cast<uint8_t>(dataSize + 2), 1, Asked };
    frame.insert(frame.end(), Data + 1, Data + 1 + dataSize);
    TCheckedConnection connection;
    Server().ServeRequest(frame, connection);
    return 0;
}
