// Functions 20 and 21: the file records are the register table, ten thousand records to a
// file: record R of file F is the register at address (F - 1) * 10000 + R. Every
// sub-request is checked before any is served, so a refused write changes nothing.
#include "modbus/server/FunctionAnswers.h"
#include "modbus/wire/ModbusUtils.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint8_t ReferenceType = 6;
constexpr int32_t RecordsPerFile = 10000;
constexpr size_t ByteCountOffset = 8;
constexpr size_t SubRequestsOffset = 9;
constexpr size_t SubRequestSize = 7; ///< reference type, file, record, record length
constexpr uint8_t MinReadBytes = 7;
constexpr uint8_t MaxReadBytes = 0xF5;
constexpr uint8_t MinWriteBytes = 9;
constexpr uint8_t MaxWriteBytes = 0xFB;

// One sub-request: the registers it reaches and where it stands in the request.
struct TSubRequest {
    int32_t RegNr;
    int32_t Count;
    size_t At;
};

// Reads the sub-request at At; 0 when it is sound, else the exception it gets.
uint8_t ReadSubRequest(const TFunctionRequest& Request, size_t At, TSubRequest& Sub)
{
    const auto& request = Request.Request;
    const uint16_t file = GetWord(request, At + 1);
    const uint16_t record = GetWord(request, At + 3);
    Sub = { (file - 1) * RecordsPerFile + record + 1, GetWord(request, At + 5), At };
    // A file's records end at 9999: a sub-request does not run into the next file.
    if (request[At] != ReferenceType || file == 0 || record + Sub.Count > RecordsPerFile
        || !ItemsServed(Sub.RegNr, Sub.Count, Request.MaxRegister))
        return ExceptionIllegalAddress;
    return 0;
}

} // namespace

TFunctionAnswer ReadFileRecord(const TFunctionRequest& Request, TModBusRequestBuffer& Reply)
{
    const uint8_t byteCount = Request.Request[ByteCountOffset];
    if (byteCount < MinReadBytes || byteCount > MaxReadBytes || byteCount % SubRequestSize != 0)
        return TFunctionAnswer::Exception(ExceptionIllegalValue);
    std::vector<TSubRequest> subs(byteCount / SubRequestSize);
    size_t answerSize = 2; // function code and data length
    for (size_t i = 0; i < subs.size(); ++i) {
        if (const uint8_t exception = ReadSubRequest(Request, SubRequestsOffset + i * SubRequestSize, subs[i]))
            return TFunctionAnswer::Exception(exception);
        answerSize += 2 + 2 * static_cast<size_t>(subs[i].Count);
    }
    if (answerSize > MaxPduSize)
        return TFunctionAnswer::Exception(ExceptionIllegalValue);
    size_t at = SubRequestsOffset;
    for (const TSubRequest& sub : subs) {
        TModRegisterData data {};
        Request.Memory.ReadRegisters(sub.RegNr, sub.Count, data);
        Reply[at] = static_cast<uint8_t>(1 + 2 * sub.Count);
        Reply[at + 1] = ReferenceType;
        at += 2 + WordsToWire(std::span(data).first(static_cast<size_t>(sub.Count)), std::span(Reply).subspan(at + 2));
    }
    Reply[ByteCountOffset] = static_cast<uint8_t>(at - SubRequestsOffset);
    return TFunctionAnswer::Data(at - MBPDataOffset);
}

TFunctionAnswer WriteFileRecord(const TFunctionRequest& Request, TModBusRequestBuffer& Reply)
{
    const uint8_t byteCount = Request.Request[ByteCountOffset];
    if (byteCount < MinWriteBytes || byteCount > MaxWriteBytes)
        return TFunctionAnswer::Exception(ExceptionIllegalValue);
    const size_t end = SubRequestsOffset + byteCount;
    std::vector<TSubRequest> subs;
    for (size_t at = SubRequestsOffset; at < end;) {
        // Each sub-request with its values must end within the byte count.
        if (at + SubRequestSize > end)
            return TFunctionAnswer::Exception(ExceptionIllegalValue);
        TSubRequest sub {};
        if (const uint8_t exception = ReadSubRequest(Request, at, sub))
            return TFunctionAnswer::Exception(exception);
        at += SubRequestSize + 2 * static_cast<size_t>(sub.Count);
        if (at > end)
            return TFunctionAnswer::Exception(ExceptionIllegalValue);
        subs.push_back(sub);
    }
    for (const TSubRequest& sub : subs) {
        TModRegisterData data {};
        WordsFromWire(std::span(Request.Request).subspan(sub.At + SubRequestSize),
            std::span(data).first(static_cast<size_t>(sub.Count)));
        Request.Memory.WriteRegisters(sub.RegNr, sub.Count, data);
    }
    // The answer echoes the request.
    std::copy(
        Request.Request.begin() + ByteCountOffset, Request.Request.begin() + end, Reply.begin() + ByteCountOffset);
    return TFunctionAnswer::Data(end - MBPDataOffset);
}
