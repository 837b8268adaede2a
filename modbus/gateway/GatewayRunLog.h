#pragma once
// Starting and stopping the gateway as both programs' Run and Stop do it, with their log
// lines: "COM port running", the gateway's own error text (log emptied first), and
// "COM port stopped".
#include "modbus/gateway/RtuTcpGateway.h"

#include <chrono>
#include <cstdint>

class TEventLog;
class TGatewayFrm;
class TMainThread;

/// Starts the gateway on Port and logs the outcome; a failed TCP connect throws on.
void StartGatewayLogged(TGatewayFrm& Gateway, int32_t Port, TEventLog& EventLog);
/// Stops the gateway while running the work queued to MainThread (on the main thread), and logs it.
void StopGatewayLogged(TGatewayFrm& Gateway, TEventLog& EventLog, TMainThread& MainThread);

/// Starts RTU over TCP on ListenPort, relaying to ServerPort with ExtraReadTime for each
/// answer, and logs "RTU over TCP running on port %u" or why it cannot listen.
void StartRtuTcpLogged(TRtuTcpGateway& Gateway, int32_t ListenPort, uint16_t ServerPort,
    std::chrono::milliseconds ExtraReadTime, TEventLog& EventLog, TRtuTcpLine Line = {});
/// Stops RTU over TCP while running the work queued to MainThread, and logs it; nothing when it
/// was not listening.
void StopRtuTcpLogged(TRtuTcpGateway& Gateway, TEventLog& EventLog, TMainThread& MainThread);
