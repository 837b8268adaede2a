#pragma once
// Limits and codes of the Modbus TCP slave.
#include <cstddef>
#include <cstdint>

constexpr uint8_t FcReadCoils = 1;
constexpr uint8_t FcReadInputBits = 2;
constexpr uint8_t FcReadHoldingRegisters = 3;
constexpr uint8_t FcReadInputRegisters = 4;
constexpr uint8_t FcWriteSingleCoil = 5;
constexpr uint8_t FcWriteSingleRegister = 6;
constexpr uint8_t FcWriteMultipleCoils = 15;
constexpr uint8_t FcWriteMultipleRegisters = 16;
constexpr uint8_t FcReadExceptionStatus = 7;
constexpr uint8_t FcDiagnostics = 8;
constexpr uint8_t FcGetCommEventCounter = 11;
constexpr uint8_t FcGetCommEventLog = 12;
constexpr uint8_t FcReportServerID = 17;
constexpr uint8_t FcReadFileRecord = 20;
constexpr uint8_t FcWriteFileRecord = 21;
constexpr uint8_t FcMaskWriteRegister = 22;
constexpr uint8_t FcReadWriteMultipleRegisters = 23;
constexpr uint8_t FcReadFifoQueue = 24;
constexpr uint8_t FcEncapsulatedInterface = 43; ///< with MEI type 14: read device identification
constexpr uint8_t ExceptionFlag = 0x80; ///< set in the function code of an exception reply

constexpr uint8_t ExceptionIllegalFunction = 1;
constexpr uint8_t ExceptionIllegalAddress = 2;
constexpr uint8_t ExceptionIllegalValue = 3;
constexpr uint8_t ExceptionUnitNotServed = 4;

constexpr int MaxReadCoils = 2000;
constexpr int MaxReadRegisters = 125;
constexpr int MaxWriteCoils = 2000;
constexpr int MaxWriteRegisters = 125;
constexpr int MaxReadWriteReadRegisters = 125; ///< function 23, its read
constexpr int MaxReadWriteWriteRegisters = 121; ///< function 23, its write
constexpr int MaxFifoCount = 31; ///< function 24
constexpr size_t MaxPduSize = 253; ///< function code and data of any answer

constexpr size_t RequestBufferSize = 269; ///< TModBusRequestBuffer
constexpr size_t MbapHeaderSize = 7; ///< header including the unit id
constexpr size_t LengthFieldEnd = 6; ///< bytes up to and including the length field
constexpr uint16_t MinFrameLength = 2; ///< length field: unit id and function code
constexpr uint16_t MaxFrameLength = 263; ///< length field: what the request buffer holds
constexpr int EventDataSize = 2001; ///< entries of TModRegisterData and TModCoilData
constexpr size_t ExceptionReplySize = 9; ///< header, function code and exception code
constexpr uint16_t WriteReplyLength = 6; ///< length field of a write's echo

constexpr uint16_t DefaultModbusPort = 502;
/// UnitID that serves every unit id: 255 turns the unit check off rather than naming a
/// unit, so one emulator answers masters whatever unit they address.
constexpr uint8_t AnyUnitID = 255;
constexpr uint32_t DefaultMaxRegister = 65535;
constexpr uint32_t DefaultMaxCoil = 2000;
constexpr const char* LogTimeFormat = "yyyy-mm-dd hh:nn:ss.zzz"; ///< time stamp of a frame log line
constexpr const char* ModBusServerVersion = "1.4.0";
