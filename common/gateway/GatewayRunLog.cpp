#include "common/gateway/GatewayRunLog.h"

#include "common/base/Translation.h"
#include "common/gateway/Gateway.h"
#include "common/runtime/EventLog.h"
#include "common/runtime/MainThread.h"

void StartGatewayLogged(TGatewayFrm& Gateway, int32_t Port, TEventLog& EventLog)
{
    std::string errorText;
    if (Gateway.StartGateway(Port, errorText))
        EventLog.Log(Tr("COM port running"));
    else
        EventLog.Log(errorText, true);
}

void StopGatewayLogged(TGatewayFrm& Gateway, TEventLog& EventLog, TMainThread& MainThread)
{
    // A relay in flight may wait for a server whose connection thread waits for this thread.
    Gateway.StopGateway([&MainThread] { MainThread.ProcessPending(); });
    EventLog.Log(Tr("COM port stopped"));
}
