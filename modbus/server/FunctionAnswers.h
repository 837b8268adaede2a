#pragma once
// The functions beyond the reads and writes of 1 to 6, 15 and 16. Each decodes its request,
// reaches the memory through the server's events and builds its answer, with the protocol's
// rules for quantities, byte counts and exceptions; the server sends what it made.
#include "modbus/server/CommCounters.h"
#include "modbus/wire/DeviceIdentity.h"
#include "modbus/wire/ModbusTypes.h"

#include <cstddef>
#include <cstdint>

/// The memory through the server's events, for one request. RegNr counts from 1, as the
/// events do.
class TServedMemory {
public:
    virtual void ReadRegisters(int32_t RegNr, int32_t Count, TModRegisterData& Data) = 0;
    virtual void WriteRegisters(int32_t RegNr, int32_t Count, const TModRegisterData& Data) = 0;
    virtual void ReadCoils(int32_t RegNr, int32_t Count, TModCoilData& Data) = 0;

protected:
    ~TServedMemory() = default;
};

/// One request and what its function may reach.
struct TFunctionRequest {
    const TModBusRequestBuffer& Request;
    size_t FrameSize; ///< bytes received, the header included
    TServedMemory& Memory;
    uint32_t MaxRegister; ///< served: RegNr >= 1 and RegNr + Count <= MaxRegister
    uint32_t MaxCoil; ///< the same for bits
    const TDeviceIdentity& Identity;
    TCommCounters& Counters;
};

/// What a function made of its request.
struct TFunctionAnswer {
    uint8_t ExceptionCode = 0; ///< not 0: this exception is answered
    uint16_t DataLength = 0; ///< else the answer's bytes after its function code
    bool Silent = false; ///< no answer at all
    bool RestartAfter = false; ///< restart communications once the answer is out
    bool ClearLogAfter = false; ///< and clear the event log with it

    static TFunctionAnswer Exception(uint8_t Code) { return { .ExceptionCode = Code }; }
    static TFunctionAnswer Data(size_t Length) { return { .DataLength = static_cast<uint16_t>(Length) }; }
};

/// Serves the request of any of these functions (the one at its function code offset) into
/// Reply, which holds the request's header and function code and zeros beyond.
TFunctionAnswer AnswerFunction(const TFunctionRequest& Request, TModBusRequestBuffer& Reply);

/// Whether Count items from RegNr on lie within 1 .. Max - 1.
inline bool ItemsServed(int32_t RegNr, int32_t Count, uint32_t Max)
{
    return RegNr >= 1 && static_cast<uint32_t>(RegNr + Count) <= Max;
}

TFunctionAnswer ReadExceptionStatus(const TFunctionRequest& Request, TModBusRequestBuffer& Reply);
TFunctionAnswer Diagnostics(const TFunctionRequest& Request, TModBusRequestBuffer& Reply);
TFunctionAnswer GetCommEventCounter(const TFunctionRequest& Request, TModBusRequestBuffer& Reply);
TFunctionAnswer GetCommEventLog(const TFunctionRequest& Request, TModBusRequestBuffer& Reply);
TFunctionAnswer ReportServerID(const TFunctionRequest& Request, TModBusRequestBuffer& Reply);
TFunctionAnswer ReadFileRecord(const TFunctionRequest& Request, TModBusRequestBuffer& Reply);
TFunctionAnswer WriteFileRecord(const TFunctionRequest& Request, TModBusRequestBuffer& Reply);
TFunctionAnswer MaskWriteRegister(const TFunctionRequest& Request, TModBusRequestBuffer& Reply);
TFunctionAnswer ReadWriteMultipleRegisters(const TFunctionRequest& Request, TModBusRequestBuffer& Reply);
TFunctionAnswer ReadFifoQueue(const TFunctionRequest& Request, TModBusRequestBuffer& Reply);
TFunctionAnswer ReadDeviceIdentification(const TFunctionRequest& Request, TModBusRequestBuffer& Reply);
