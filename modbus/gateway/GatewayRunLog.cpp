#include "modbus/gateway/GatewayRunLog.h"

#include "common/base/Translation.h"
#include "common/runtime/EventLog.h"
#include "common/runtime/MainThread.h"
#include "modbus/gateway/Gateway.h"
#include "modbus/gateway/RtuTcpGateway.h"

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

void StartRtuTcpLogged(TRtuTcpGateway& Gateway, int32_t ListenPort, uint16_t ServerPort,
    std::chrono::milliseconds ExtraReadTime, TEventLog& EventLog, TRtuTcpLine Line)
{
    try {
        if (ListenPort < 0 || ListenPort > 65535)
            throw ESocketError(Format(Tr("Cannot open TCP port %d: there is no such port"), ListenPort));
        Gateway.Start(static_cast<uint16_t>(ListenPort), ServerPort, ExtraReadTime, Line);
        EventLog.Log(Format(Tr("RTU over TCP running on port %u"), unsigned { Gateway.BoundPort() }));
    } catch (const ESocketError& error) {
        EventLog.Log(Format(Tr("RTU over TCP: %s"), error.what()));
    }
}

void StopRtuTcpLogged(TRtuTcpGateway& Gateway, TEventLog& EventLog, TMainThread& MainThread)
{
    if (!Gateway.Active())
        return;
    // A relay in flight may wait for a server whose connection thread waits for this thread.
    Gateway.Stop([&MainThread] { MainThread.ProcessPending(); });
    EventLog.Log(Tr("RTU over TCP stopped"));
}
