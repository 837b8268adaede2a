#pragma once
// The Modbus TCP slave. It serves the function codes of its options' set (1, 2, 3, 4, 5, 6,
// 15 and 16 unless told otherwise; the others it knows are in FunctionAnswers.h) and holds no
// memory of its own: a read asks an event for the values, a write hands them to an event.
//
// Each connection's execute step waits for bytes, cuts them into frames by their length
// field and serves every complete frame in order through ServeRequest, which takes a frame
// and a connection, never a socket: it applies the response faults, checks the header and
// the function code, tests the quantity and the range, and reads or writes through the
// events. A connection that waits for a request polls for it for BusyPollTime, then waits
// without a time limit; one whose begun frame is not complete within FrameTimeLimit is
// closed. Options, Pause and events live in a block shared with the connection threads.
// Events may be set or cleared while the server runs: a change is seen from the next frame
// of every connection on (each connection keeps a copy of the events and takes a new one
// only after a change, so connections share no lock per request), and events are called
// outside any lock. An unset read event answers zeros. A write raises its event before it
// is answered, so the echo tells the master that the values are stored; an unset write
// event changes nothing, and the write is still answered.
//
// Response faults act on each complete frame before it is served: it may be dropped, be
// answered with an exception instead of its event, have its answer held back, or be the
// last of its connection, and its answer may go out wrong on the wire (see WireFaults.h).
// Each connection draws its own random numbers. A traffic capture records
// every frame as it came in and every answer as it went out.
//
// A connection handed over by a secured listener carries its master's role: each of its
// frames is checked against the role table first, and one outside the role is answered
// exception 1 and raises OnForbidden instead of being served.
#include "common/net/TcpServer.h"
#include "common/net/TrafficCapture.h"
#include "modbus/server/RequestCounters.h"
#include "modbus/server/ResponseFaults.h"
#include "modbus/wire/AccessMap.h"
#include "modbus/wire/DeviceIdentity.h"
#include "modbus/wire/FunctionSet.h"
#include "modbus/wire/ModbusTypes.h"
#include "modbus/wire/RoleTable.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

/// Functions 1 and 2: fill Data[0 .. Count-1].
using TModBusCoilReadEvent = std::function<void(
    TConnection& Sender, int32_t RegNr, int32_t Count, TModCoilData& Data, const TModBusRequestBuffer& RequestBuffer)>;
/// Functions 3 and 4: fill Data[0 .. Count-1].
using TModBusRegisterReadEvent = std::function<void(TConnection& Sender, int32_t RegNr, int32_t Count,
    TModRegisterData& Data, const TModBusRequestBuffer& RequestBuffer)>;
/// Functions 5 and 15: store Data[0 .. Count-1].
using TModBusCoilWriteEvent = std::function<void(TConnection& Sender, int32_t RegNr, int32_t Count,
    const TModCoilData& Data, const TModBusRequestBuffer& RequestBuffer)>;
/// Functions 6 and 16: store Data[0 .. Count-1].
using TModBusRegisterWriteEvent = std::function<void(TConnection& Sender, int32_t RegNr, int32_t Count,
    const TModRegisterData& Data, const TModBusRequestBuffer& RequestBuffer)>;
/// A frame whose function code has its top bit set.
using TModBusErrorEvent = std::function<void(
    TConnection& Sender, uint8_t FunctionCode, uint8_t ErrorCode, const TModBusRequestBuffer& RequestBuffer)>;
/// Function codes 1 to 127 outside the served set.
using TModBusInvalidFunctionEvent
    = std::function<void(TConnection& Sender, uint8_t FunctionCode, const TModBusRequestBuffer& RequestBuffer)>;

/// A request the server itself refused with ExceptionCode (1 to 4: unknown function, address
/// out of range, quantity, unit not served or a foreign protocol), after the exception was
/// answered. Faults made on purpose are OnFault's.
using TModBusRefusedEvent
    = std::function<void(TConnection& Sender, uint8_t ExceptionCode, const TModBusRequestBuffer& RequestBuffer)>;

/// A request of a secured master that its Role may not send, after exception 1 was answered.
using TModBusForbiddenEvent
    = std::function<void(TConnection& Sender, const std::string& Role, const TModBusRequestBuffer& RequestBuffer)>;

/// A fault that the response faults made happen.
enum class TModBusFault {
    NoAnswer, ///< the request was dropped unanswered
    Exception, ///< the request was answered with the fault's exception code
    Close, ///< the connection was closed after the request
    /// The answer went out wrong on the wire, one value per server-side TWireFault in its order.
    WrongTransaction,
    WrongUnit,
    WrongFunction,
    JunkBefore,
    CutShort,
    SentTwice,
    InPieces,
};
/// The fault event's value of a server-side wire fault.
constexpr TModBusFault WireFaultEvent(TWireFault Fault)
{
    return static_cast<TModBusFault>(static_cast<int>(TModBusFault::WrongTransaction) + static_cast<int>(Fault));
}
/// Raised for every fault: after the exception answered, before the connection is closed.
using TModBusFaultEvent
    = std::function<void(TConnection& Sender, TModBusFault Fault, const TModBusRequestBuffer& RequestBuffer)>;

/// How the server serves; a server's options are set before its activation.
struct TModBusServerOptions {
    /// The frame log: written only while LogEnabled and LogFile is not empty.
    bool LogEnabled = false;
    std::string LogFile {};
    /// Close the connection after every request.
    bool OneShotConnection = false;
    /// Register numbers served: RegNr >= 1 and RegNr + Count <= MaxRegister.
    uint32_t MaxRegister = DefaultMaxRegister;
    /// Bit numbers served, by the same rule.
    uint32_t MaxCoil = DefaultMaxCoil;
    /// The bounds of function 4 and of function 2 when they read tables of their own;
    /// none: MaxRegister and MaxCoil.
    std::optional<uint32_t> MaxInputRegister {};
    std::optional<uint32_t> MaxInputBit {};
    /// Unit id served; 255 serves every unit id.
    uint8_t UnitID = AnyUnitID;
    /// The function codes answered; every other one, and one of them the server has no
    /// answer for, is answered with exception 1.
    TFunctionSet Functions = TFunctionSet::Classic();
    /// What function 43 tells of the device, and function 17 of its product.
    TDeviceIdentity Identity {};
    /// How the server misbehaves on purpose (all off by default); SetFaults changes them later.
    TResponseFaults Faults {};
    /// Where every request and answer is recorded while the capture runs; none by default.
    /// The capture may start and stop at any time.
    std::shared_ptr<TTrafficCapture> Capture {};
    /// What the masters of secured connections may do, by their roles; plain ones are not asked.
    std::shared_ptr<const TRoleTable> Roles = std::make_shared<const TRoleTable>();
    /// Where every request, exception and fault is counted; none by default.
    std::shared_ptr<TRequestCounters> Counters {};
    /// Gaps and read-only ranges, checked after the bounds: a request they refuse is
    /// answered with exception 2 and reaches no event.
    TModBusAccessMap Access {};
};

/// The faults that happened since the server was made.
struct TModBusFaultCounts {
    uint64_t NoAnswers = 0;
    uint64_t Exceptions = 0;
    uint64_t Closes = 0;
    std::array<uint64_t, WireFaultCount> Wire {}; ///< answers sent wrong, by TWireFault
};

class TModBusServer : public TTcpServer {
public:
    /// DefaultPort 502, BusyPollTime TServerTuning's, the default options.
    TModBusServer();
    /// Deactivates without serving the caller's thread meanwhile (deactivate first where
    /// handlers wait for it); threads that outlived the wait raise no more events.
    ~TModBusServer() override;

    /// The options in force; the defaults until SetOptions.
    const TModBusServerOptions& Options() const;
    /// Set while no connection is served (before activation): connection threads read the
    /// options without a lock.
    void SetOptions(TModBusServerOptions Value);
    /// Replaces Options().Faults also while active, from one thread at a time: each
    /// connection plays them from its next request on.
    void SetFaults(const TResponseFaults& Faults);
    /// "1.4.0".
    std::string Version() const { return ModBusServerVersion; }
    /// Setting it closes every connection; while set, new ones are closed before they read.
    bool Pause() const;
    void SetPause(bool Value);
    /// The faults that happened so far.
    TModBusFaultCounts FaultCounts() const;
    /// Requests taken since the server was made, served or not.
    uint64_t RequestCount() const;
    /// The address of the master of the latest request that came over a connection; empty
    /// before the first.
    std::string LastMaster() const;

    /// The events, each set or cleared (nullptr) at any time, also while active.
    void SetOnReadCoils(TModBusCoilReadEvent Handler);
    void SetOnReadInputBits(TModBusCoilReadEvent Handler);
    void SetOnReadHoldingRegisters(TModBusRegisterReadEvent Handler);
    void SetOnReadInputRegisters(TModBusRegisterReadEvent Handler);
    void SetOnWriteCoils(TModBusCoilWriteEvent Handler);
    void SetOnWriteRegisters(TModBusRegisterWriteEvent Handler);
    void SetOnError(TModBusErrorEvent Handler);
    void SetOnInvalidFunction(TModBusInvalidFunctionEvent Handler);
    void SetOnFault(TModBusFaultEvent Handler);
    void SetOnRefused(TModBusRefusedEvent Handler);
    void SetOnForbidden(TModBusForbiddenEvent Handler);

    /// Serves one complete frame that came from Sender: checks, raises the event and
    /// answers (answers only while Active). Throws what a handler, the write or the frame
    /// log throws; the connection's thread then ends that connection.
    void ServeRequest(std::span<const uint8_t> Frame, TConnection& Sender);

private:
    struct TState;
    std::shared_ptr<TState> State;
};
