#include "common/gateway/GatewayRunLog.h"

#include "common/base/Translation.h"
#include "common/gateway/Gateway.h"
#include "common/runtime/EventLog.h"

void StartGatewayLogged(TGatewayFrm& Gateway, int32_t Port, TEventLog& EventLog)
{
    std::string errorText;
    if (Gateway.StartGateway(Port, errorText))
        EventLog.Log(Tr("COM port running"));
    else
        EventLog.Log(errorText, true);
}

void StopGatewayLogged(TGatewayFrm& Gateway, TEventLog& EventLog)
{
    Gateway.StopGateway();
    EventLog.Log(Tr("COM port stopped"));
}
