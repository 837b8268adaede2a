#pragma once
// Starting and stopping the traffic capture as both programs' Run and Stop do it, with
// their log lines: "Capturing traffic to %s" or the reason it cannot, and "Capture
// stopped" with what went wrong meanwhile.
#include "common/net/CaptureSettings.h"

class TEventLog;
class TTrafficCapture;

/// Starts Capture when Settings have it on and name a file, and logs the outcome; a file
/// that cannot be opened is logged and leaves the capture off.
void StartCaptureLogged(TTrafficCapture& Capture, const TCaptureSettings& Settings, TEventLog& EventLog);
/// Stops a running capture and logs it; nothing when it was not running.
void StopCaptureLogged(TTrafficCapture& Capture, TEventLog& EventLog);
