#include "modbus/gateway/RtuTcpGateway.h"

#include "modbus/gateway/AsciiFrame.h"
#include "modbus/gateway/LineAnswer.h"
#include "modbus/gateway/RtuRelay.h"
#include "modbus/gateway/RtuRequestLength.h"
#include "modbus/wire/ModbusConsts.h"

#include <algorithm>
#include <array>
#include <vector>

// What one connection keeps from one read to the next.
struct TRtuTcpGateway::TSession {
    TSession(const TTarget& Target, std::shared_ptr<std::atomic<uint64_t>> BadChecks)
        : Client("127.0.0.1", Target.Port, ConnectTimeout, Target.ReadTimeout)
        , Line(Target.Line)
        , BadChecks(std::move(BadChecks))
    {
    }

    void Serve(TTcpConnection& Connection)
    {
        if (Line.Mode == TLineMode::Ascii)
            ServeAscii(Connection);
        else
            ServeRtu(Connection);
    }

    // Relays every whole ASCII frame that came; a frame begun that stays quiet longer than
    // the character limit is dropped, as on the serial line.
    void ServeAscii(TTcpConnection& Connection)
    {
        const size_t received
            = Ascii.InFrame() ? Connection.Read(Received, AsciiCharacterLimit) : Connection.Read(Received);
        if (received == 0) {
            Ascii.DropBegun();
            Connection.FrameEnded();
            return;
        }
        Ascii.Feed(std::span(Received).first(received));
        while (Ascii.Next(AsciiRequest) && Connection.IsOpen())
            Relay(Connection, AsciiRequest);
        if (Ascii.InFrame())
            Connection.FrameBegun();
        else
            Connection.FrameEnded();
    }

    // Relays every whole request that the bytes held so far begin with.
    void ServeRtu(TTcpConnection& Connection)
    {
        const size_t received = Connection.Read(Received);
        if (received == 0)
            return;
        Held.insert(Held.end(), Received.begin(), Received.begin() + static_cast<std::ptrdiff_t>(received));
        for (;;) {
            size_t length = 0;
            const TRtuLengthStatus status = RtuRequestLength(Held, length);
            if (status == TRtuLengthStatus::NeedMore || (status == TRtuLengthStatus::Known && Held.size() < length))
                break;
            if (status == TRtuLengthStatus::Unknown || length > MaxRtuFrameLength)
                length = std::min(Held.size(), MaxRtuFrameLength);
            const auto frame = std::span<const uint8_t>(Held).first(length);
            if (!HasGoodCrc(frame)) {
                // Nothing after a bad frame can be trusted to start a frame.
                Held.clear();
                break;
            }
            Relay(Connection, frame.first(length - RtuCrcSize));
            Held.erase(Held.begin(), Held.begin() + static_cast<std::ptrdiff_t>(length));
            if (!Connection.IsOpen())
                return;
        }
        // A request begun must be whole within the connection's frame time limit.
        if (Held.empty())
            Connection.FrameEnded();
        else
            Connection.FrameBegun();
    }

    void Relay(TTcpConnection& Connection, std::span<const uint8_t> Request)
    {
        size_t answer = 0;
        try {
            answer = RelayRtuRequest(Client, TransactionID, Request, IPBuffer, RtuAnswer);
        } catch (const ESocketError&) {
            // The server is not there: the master times out and asks again, which reconnects.
            return;
        }
        if (answer == 0)
            return;
        const bool badCheck = BadCheck.Draw(Line.BadCheckPercent);
        Connection.Write(LineAnswer(std::span(RtuAnswer).first(answer), Line.Mode, badCheck, AsciiText));
        if (!badCheck)
            return;
        ++*BadChecks;
        if (Line.OnBadCheck)
            Line.OnBadCheck(Connection.PeerIP(), RtuAnswer[1]);
    }

    std::array<uint8_t, 1024> Received;
    std::vector<uint8_t> Held;
    TTcpClient Client;
    std::atomic<uint16_t> TransactionID { 0 };
    std::array<uint8_t, RequestBufferSize> IPBuffer {};
    std::array<uint8_t, MaxRtuFrameLength + RtuCrcSize> RtuAnswer {};
    const TRtuTcpLine Line;
    const std::shared_ptr<std::atomic<uint64_t>> BadChecks;
    TBadCheckDraw BadCheck;
    TAsciiFramer Ascii;
    std::vector<uint8_t> AsciiRequest;
    std::array<uint8_t, MaxAsciiFrameLength> AsciiText {};
};

// The threaded server, with a session of its own for each connection.
class TRtuTcpGateway::TServer : public TTcpServer {
public:
    explicit TServer(std::function<TExecuteStep()> Factory) { SetStepFactory(std::move(Factory)); }
};

TRtuTcpGateway::TRtuTcpGateway()
    : Target(std::make_shared<TTarget>())
{
    // Called on the listener thread, which starts after Start has set the target.
    Server = std::make_unique<TServer>([target = Target, badChecks = BadCheckCount] {
        auto session = std::make_shared<TSession>(*target, badChecks);
        return [session](TTcpConnection& Connection) { session->Serve(Connection); };
    });
}

TRtuTcpGateway::~TRtuTcpGateway()
{
    Stop();
}

void TRtuTcpGateway::Start(
    uint16_t ListenPort, uint16_t ServerPort, std::chrono::milliseconds ExtraReadTime, TRtuTcpLine Line)
{
    Stop();
    *Target = { ServerPort, ReadTimeout + ExtraReadTime, Line };
    *BadCheckCount = 0;
    Server->SetDefaultPort(ListenPort);
    Server->SetActive(true);
}

void TRtuTcpGateway::Stop(const std::function<void()>& WhileWaiting)
{
    Server->SetActive(false, WhileWaiting);
}

bool TRtuTcpGateway::Active() const
{
    return Server->Active();
}

uint16_t TRtuTcpGateway::BoundPort() const
{
    return Server->BoundPort();
}
