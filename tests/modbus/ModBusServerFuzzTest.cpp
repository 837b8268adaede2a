// Random, mutated, cut and glued frames against a server whose events write into a small
// memory. The served range is registers and bits 1 to 100; the memory holds 200 of each,
// and the upper half is a reference that no request may reach. Fixed seeds, bounded runs.
#include "modbus/ModbusTestSupport.h"
#include "modbus/server/ModBusServer.h"
#include "modbus/wire/ModbusFramer.h"
#include "support/LoopbackClient.h"

#include <gtest/gtest.h>

#include <array>
#include <mutex>
#include <random>

using namespace std::chrono_literals;

namespace {

constexpr int32_t Served = 100;
constexpr int32_t Held = 200;

// The memory the events reach; an event outside the served range is counted, not done.
class TMemory {
public:
    TMemory()
    {
        for (int32_t i = 0; i < Held; ++i) {
            // The value follows from the index, so an overwritten or shifted cell can be told from
            // its neighbours: index 100 holds 0xA564.
            Registers[i] = static_cast<uint16_t>(0xA500 + i);
            Bits[i] = i % 3 == 0;
        }
    }

    void Bind(TModBusServer& Server)
    {
        Server.SetOptions({ .MaxRegister = Served + 1, .MaxCoil = Served + 1 });
        Server.SetOnReadHoldingRegisters([this](TConnection&, int32_t RegNr, int32_t Count, TModRegisterData& Data,
                                             const TModBusRequestBuffer&) { Copy(RegNr, Count, Registers, Data); });
        Server.SetOnReadInputRegisters([this](TConnection&, int32_t RegNr, int32_t Count, TModRegisterData& Data,
                                           const TModBusRequestBuffer&) { Copy(RegNr, Count, Registers, Data); });
        Server.SetOnReadCoils([this](TConnection&, int32_t RegNr, int32_t Count, TModCoilData& Data,
                                  const TModBusRequestBuffer&) { Copy(RegNr, Count, Bits, Data); });
        Server.SetOnReadInputBits([this](TConnection&, int32_t RegNr, int32_t Count, TModCoilData& Data,
                                      const TModBusRequestBuffer&) { Copy(RegNr, Count, Bits, Data); });
        Server.SetOnWriteRegisters([this](TConnection&, int32_t RegNr, int32_t Count, const TModRegisterData& Data,
                                       const TModBusRequestBuffer&) { Store(RegNr, Count, Data, Registers); });
        Server.SetOnWriteCoils([this](TConnection&, int32_t RegNr, int32_t Count, const TModCoilData& Data,
                                   const TModBusRequestBuffer&) { Store(RegNr, Count, Data, Bits); });
    }

    // Computes the constructor's pattern again for indexes 100 to 199, which hold the numbers 101
    // to 200.
    bool ReferenceIntact()
    {
        std::lock_guard lock(Mutex);
        for (int32_t i = Served; i < Held; ++i)
            if (Registers[i] != 0xA500 + i || Bits[i] != (i % 3 == 0))
                return false;
        return true;
    }

    // RegNo counts from 1 and is not checked, so the caller keeps it within 1 to 200.
    uint16_t Register(int32_t RegNo)
    {
        std::lock_guard lock(Mutex);
        return Registers[RegNo - 1];
    }

    // Atomic because the tests read it without taking Mutex.
    std::atomic<int> OutOfRange { 0 };

private:
    // Register 99 with Count 2 ends at 100 and passes; register 100 with Count 2 ends at 101 and
    // is counted.
    bool InRange(int32_t RegNr, int32_t Count)
    {
        if (RegNr >= 1 && RegNr + Count - 1 <= Served)
            return true;
        ++OutOfRange;
        return false;
    }

    // Numbers start at 1 and the table at 0, hence the minus one. Outside the range Data is left
    // as the server passed it.
    template <class TTable, class TData> void Copy(int32_t RegNr, int32_t Count, const TTable& Table, TData& Data)
    {
        std::lock_guard lock(Mutex);
        if (InRange(RegNr, Count))
            std::copy_n(Table.begin() + RegNr - 1, Count, Data.begin());
    }

    // The counterpart of Copy: a write outside the range changes nothing, so it shows in
    // OutOfRange and not as a damaged reference.
    template <class TData, class TTable> void Store(int32_t RegNr, int32_t Count, const TData& Data, TTable& Table)
    {
        std::lock_guard lock(Mutex);
        if (InRange(RegNr, Count))
            std::copy_n(Data.begin(), Count, Table.begin() + RegNr - 1);
    }

    std::mutex Mutex;
    std::array<uint16_t, Held> Registers;
    std::array<bool, Held> Bits;
};

// Makes requests, most of them well formed, then breaks some of them.
class TFrameMaker {
public:
    // One seed gives the same run of frames each time with the same standard library, so a failure
    // can be repeated.
    explicit TFrameMaker(uint32_t Seed)
        : Rng(Seed)
    {
    }

    int Uniform(int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(Rng); }
    // The draw is from 1 to 100, so Chance(70) holds for 70 of the 100 values.
    bool Chance(int Percent) { return Uniform(1, 100) <= Percent; }

    std::vector<uint8_t> Request()
    {
        static constexpr uint8_t Codes[] = { 1, 2, 3, 4, 5, 6, 15, 16 };
        const uint8_t fc = Chance(90) ? Codes[Uniform(0, 7)] : static_cast<uint8_t>(Uniform(0, 255));
        const bool bits = fc == 1 || fc == 2 || fc == 15;
        // The header starts with two random bytes, which the reply must repeat, and a protocol
        // number that is mostly zero. The two zeros before the unit are the length, filled in once
        // the size is known.
        std::vector<uint8_t> frame = { Byte(), Byte(), 0, static_cast<uint8_t>(Chance(95) ? 0 : Uniform(1, 255)), 0, 0,
            static_cast<uint8_t>(Chance(90) ? 1 : Uniform(0, 255)), fc };
        // Addresses go up to 110, so even the common case crosses the end of the served range now
        // and then.
        Word(frame, Chance(70) ? Uniform(0, Served + 10) : Uniform(0, 65535));
        const int quantity = Chance(70) ? Uniform(0, bits ? 130 : 20) : Uniform(0, 65535);
        Word(frame, quantity);
        if (fc == 15 || fc == 16) {
            // Bits are packed eight to a byte and rounded up, so 130 bits need 17 bytes; a
            // register needs two.
            const int need = fc == 15 ? (quantity + 7) / 8 : 2 * quantity;
            // The cap holds the largest frame to 13 + 250 = 263 bytes.
            const int bytes = std::min(Chance(70) ? need : Uniform(0, 255), 250);
            frame.push_back(static_cast<uint8_t>(Chance(70) ? bytes : Uniform(0, 255))); // the byte count may lie
            for (int i = 0; i < bytes; ++i)
                frame.push_back(Byte());
        }
        // The length counts what follows the first six bytes: 6 for a 12-byte read request. It is
        // set right before Mutate, which may then spoil it on purpose.
        PutWord(frame, RecLengthOffset, static_cast<uint16_t>(frame.size() - 6));
        return Mutate(std::move(frame));
    }

    // Pieces of Stream as they might arrive: whole, byte by byte or cut anywhere.
    std::vector<std::span<const uint8_t>> Pieces(std::span<const uint8_t> Stream)
    {
        // The pieces are views into Stream, so its buffer must live as long as they are used.
        std::vector<std::span<const uint8_t>> pieces;
        // Drawn once for the whole stream; only the third mode draws a new size for each piece.
        const int mode = Uniform(0, 2);
        for (size_t at = 0; at < Stream.size();) {
            const size_t size = mode == 0 ? Stream.size() : mode == 1 ? 1 : static_cast<size_t>(Uniform(1, 40));
            pieces.push_back(Stream.subspan(at, std::min(size, Stream.size() - at)));
            at += pieces.back().size();
        }
        return pieces;
    }

private:
    uint8_t Byte() { return static_cast<uint8_t>(Uniform(0, 255)); }
    static void Word(std::vector<uint8_t>& Frame, int Value)
    {
        // High byte first, as Modbus sends its words.
        Frame.push_back(static_cast<uint8_t>(Value >> 8));
        Frame.push_back(static_cast<uint8_t>(Value));
    }

    std::vector<uint8_t> Mutate(std::vector<uint8_t> Frame)
    {
        // Cases 0 to 2 take a tenth of the frames each. Case 3 acts on a fifth of its tenth, so
        // about 68 of 100 frames pass unchanged.
        switch (Uniform(0, 9)) {
        case 0: // a byte of the PDU changed
            Frame[static_cast<size_t>(Uniform(7, static_cast<int>(Frame.size()) - 1))] = Byte();
            break;
        case 1: // cut short, with a length field that says so
            // At least 8 bytes remain, the header and the function code, so the length field never
            // drops below 2.
            Frame.resize(static_cast<size_t>(Uniform(8, static_cast<int>(Frame.size()))));
            PutWord(Frame, RecLengthOffset, static_cast<uint16_t>(Frame.size() - 6));
            break;
        case 2: // a length field that does not match: the rest glues onto the next frame
            PutWord(Frame, RecLengthOffset, static_cast<uint16_t>(Uniform(MinFrameLength, MaxFrameLength)));
            break;
        case 3: // a length no frame may have: the stream is broken
            // Kept rare because a broken stream ends there, and the requests behind it would never
            // be tried.
            if (Chance(20))
                PutWord(
                    Frame, RecLengthOffset, static_cast<uint16_t>(Chance(50) ? Uniform(0, 1) : Uniform(264, 65535)));
            break;
        default:
            break;
        }
        return Frame;
    }

    std::mt19937 Rng;
};

// A connection that checks the shape of every reply to the frame it belongs to.
class TCheckingConnection : public TConnection {
public:
    std::string PeerIP() const override { return "192.0.2.9"; }
    void Write(std::span<const uint8_t> Bytes) override
    {
        const bool wellFormed = Bytes.size() >= ExceptionReplySize && Bytes.size() <= 6 + MaxFrameLength
            && GetWord(Bytes, RecLengthOffset) == Bytes.size() - 6
            && std::equal(Bytes.begin(), Bytes.begin() + 4, Frame.begin())
            && Bytes[UnitIDOffset] == Frame[UnitIDOffset];
        if (!wellFormed)
            ++BadReplies;
    }
    void Close() override { }
    bool WaitClosed(std::chrono::milliseconds) override { return false; }
    std::optional<TTcpEndpoints> Endpoints() const override { return std::nullopt; }

    // The request being served, a view that owns nothing. It must be set before ServeRequest,
    // because Write compares the reply with it.
    std::span<const uint8_t> Frame;
    int BadReplies = 0;
};

} // namespace

TEST(ModBusServerFuzz, FramesStraightIntoTheRequestStep)
{
    TMemory memory;
    TModBusServer server;
    server.SetDefaultPort(0);
    memory.Bind(server);
    server.SetActive(true);
    TFrameMaker maker(20240611);
    TCheckingConnection connection;
    int frames = 0;
    for (int stream = 0; stream < 2000; ++stream) {
        std::vector<uint8_t> bytes;
        for (int n = maker.Uniform(1, 10); n > 0; --n) {
            const auto request = maker.Request();
            bytes.insert(bytes.end(), request.begin(), request.end());
        }
        // A new framer for each stream, so a broken one does not spoil the next.
        TModBusFramer framer;
        for (const auto piece : maker.Pieces(bytes)) {
            framer.Feed(piece);
            TFrameStatus status;
            // One piece may complete several frames or none, so Next is asked until it has no
            // more. It also sets the frame that the connection checks the reply against.
            while ((status = framer.Next(connection.Frame)) == TFrameStatus::Complete) {
                server.ServeRequest(connection.Frame, connection);
                ++frames;
            }
            if (status == TFrameStatus::Broken)
                break;
        }
    }
    // Guards against a run that passes because hardly anything was served. 2000 streams of 5.5
    // requests on average make about 11000 before the breaking.
    EXPECT_GT(frames, 5000);
    EXPECT_EQ(connection.BadReplies, 0);
    EXPECT_EQ(memory.OutOfRange, 0);
    EXPECT_TRUE(memory.ReferenceIntact());
}

TEST(ModBusServerFuzz, StreamsOverSockets)
{
    TMemory memory;
    TModBusServer server;
    server.SetDefaultPort(0);
    memory.Bind(server);
    server.SetActive(true);
    TFrameMaker maker(777);
    for (int session = 0; session < 300; ++session) {
        TLoopbackClient client(server.BoundPort());
        std::vector<uint8_t> bytes;
        for (int n = maker.Uniform(1, 12); n > 0; --n) {
            const auto request = maker.Request();
            bytes.insert(bytes.end(), request.begin(), request.end());
        }
        for (const auto piece : maker.Pieces(bytes))
            if (!client.Send(piece))
                break; // the server closed a broken stream
        // Some sessions are reset with requests possibly still under way. The others only stop
        // sending, and the server must then close the connection by itself.
        if (maker.Chance(30)) {
            client.Reset();
        } else {
            client.ShutdownSend();
            ASSERT_TRUE(client.WaitClosed()) << "session " << session;
        }
    }
    EXPECT_EQ(memory.OutOfRange, 0);
    EXPECT_TRUE(memory.ReferenceIntact());

    // A correct request is still answered with what the memory holds.
    TLoopbackClient client(server.BoundPort());
    // Addresses on the wire count from 0, so 0062, which is 98, is register 99. Two registers from
    // there reach exactly the last served one.
    ASSERT_TRUE(client.Send(Hex("4321 0000 0006 01 03 0062 0002")));
    std::vector<uint8_t> expected = Hex("4321 0000 0007 01 03 04 0000 0000");
    // The values start at byte 9, after seven header bytes, the function code and the byte count.
    // They are read from the memory because the random writes may have changed them.
    PutWord(expected, 9, memory.Register(99));
    PutWord(expected, 11, memory.Register(100));
    EXPECT_EQ(HexText(client.Receive(expected.size())), HexText(expected));
}
