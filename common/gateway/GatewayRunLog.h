#pragma once
// Starting and stopping the gateway as both programs' Run and Stop do it, with their log
// lines: "COM port running", the gateway's own error text (log emptied first), and
// "COM port stopped".
#include <cstdint>

class TEventLog;
class TGatewayFrm;
class TMainThread;

/// Starts the gateway on Port and logs the outcome; a failed TCP connect throws on.
void StartGatewayLogged(TGatewayFrm& Gateway, int32_t Port, TEventLog& EventLog);
/// Stops the gateway while running MainThread's hand-overs (on the main thread), and logs it.
void StopGatewayLogged(TGatewayFrm& Gateway, TEventLog& EventLog, TMainThread& MainThread);
