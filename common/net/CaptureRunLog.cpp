#include "common/net/CaptureRunLog.h"

#include "common/base/Translation.h"
#include "common/net/TrafficCapture.h"
#include "common/runtime/EventLog.h"

#include <algorithm>

std::string StartCapture(TTrafficCapture& Capture, const TCaptureSettings& Settings)
{
    if (!Settings.Enabled || Settings.File.empty())
        return {};
    try {
        const uint32_t limit = std::clamp(Settings.FileLimitMiB, MinCaptureLimitMiB, MaxCaptureLimitMiB);
        Capture.Start(Settings.File, uint64_t { limit } << 20);
        return Format(Tr("Capturing traffic to %s"), Settings.File.c_str());
    } catch (const std::exception& error) {
        return Format(Tr("Capture: %s"), error.what());
    }
}

void StartCaptureLogged(TTrafficCapture& Capture, const TCaptureSettings& Settings, TEventLog& EventLog)
{
    if (const std::string line = StartCapture(Capture, Settings); !line.empty())
        EventLog.Log(line);
}

void StopCaptureLogged(TTrafficCapture& Capture, TEventLog& EventLog)
{
    const TCaptureSummary summary = Capture.Stop();
    if (!summary.Started)
        return;
    if (!summary.Error.empty())
        EventLog.Log(Format(Tr("Capture: %s"), summary.Error.c_str()));
    if (summary.Dropped != 0)
        EventLog.Log(Format(Tr("Capture: %llu frames left out, the disk did not keep up"),
            static_cast<unsigned long long>(summary.Dropped)));
    EventLog.Log(Tr("Capture stopped"));
}
