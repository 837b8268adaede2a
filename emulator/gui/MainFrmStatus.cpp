// The main window's status bar: the port and unit served, the masters and their requests,
// and a mark naming the test settings that are on, so that a master's failures are never
// put down to the device when a fault was left on.
#include "emulator/gui/MainFrm.h"

#include "common/base/Translation.h"
#include "common/qt/QtText.h"

#include <QLabel>
#include <QStringList>

namespace {
enum TField : size_t { TestSettingsField, ServedField, MastersField, RequestsField, LastMasterField };

// The test settings that change what a master sees, by name.
QString TestSettingsOn(const TSimulationSettings& Simulation, TByteOrder Order)
{
    QStringList on;
    if (Simulation.Faults.DelayMs > 0 || Simulation.Faults.JitterMs > 0)
        on << QTr("delay");
    if (AnyFault(Simulation.Faults))
        on << QTr("faults");
    if (Order != TByteOrder::CDAB)
        on << QText(Format(Tr("byte order %s"), ByteOrderName(Order)));
    if (Simulation.Capture.Enabled)
        on << QTr("capture");
    return on.isEmpty() ? QString() : QText(Format(Tr("Test settings on: %s"), on.join(", ").toStdString().c_str()));
}
} // namespace

void TMainFrm::RefreshStatus()
{
    if (!Status)
        return;
    const QString testSettings = TestSettingsOn(Core.Settings.Simulation, Core.Memory.ByteOrder());
    Status->Set(TestSettingsField, testSettings);
    const TTrafficFigures traffic = Core.Traffic();
    RequestRate.Add(TRequestRate::TClock::now(), traffic.Requests);
    if (!Core.Running()) {
        Status->Set(ServedField, QTr("Stopped"));
        for (const size_t field : { MastersField, RequestsField, LastMasterField })
            Status->Set(field, {});
        return;
    }
    const int unit = Core.Settings.ModbusSlave;
    Status->Set(ServedField,
        unit == 255 ? QText(Format(Tr("Port %u, every unit"), unsigned { Core.ServerPort() }))
                    : QText(Format(Tr("Port %u, unit %d"), unsigned { Core.ServerPort() }, unit)));
    Status->Set(MastersField, QText(Format(Tr("Masters: %zu"), traffic.Masters)));
    Status->Set(RequestsField,
        QText(Format(
            Tr("%.0f/s, %llu requests"), RequestRate.PerSecond(), static_cast<unsigned long long>(traffic.Requests))));
    Status->Set(LastMasterField,
        traffic.LastMaster.empty() ? QString() : QText(Format(Tr("Last: %s"), traffic.LastMaster.c_str())));
}
