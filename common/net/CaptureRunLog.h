#pragma once
// Starting and stopping the traffic capture as both programs' Run and Stop do it, with
// their log lines: "Capturing traffic to %s" or the reason it cannot, and "Capture
// stopped" with what went wrong meanwhile.
#include "common/net/CaptureSettings.h"

#include <string>

class TEventLog;
class TTrafficCapture;

/// Starts Capture when Settings have it on and name a file. Returns the line to log: the
/// file it records into, or why it cannot (the capture then stays off); empty when the
/// settings have it off. A server starts its capture first, so that its first connection
/// is recorded whole, and logs the line once it runs.
std::string StartCapture(TTrafficCapture& Capture, const TCaptureSettings& Settings);
/// StartCapture, logging its line.
void StartCaptureLogged(TTrafficCapture& Capture, const TCaptureSettings& Settings, TEventLog& EventLog);
/// Stops a running capture and logs it; nothing when it was not running.
void StopCaptureLogged(TTrafficCapture& Capture, TEventLog& EventLog);
