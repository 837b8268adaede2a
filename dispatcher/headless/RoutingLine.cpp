/*
 * One pass over the table's rows builds the list of routed units, using the same row position for
 * the port check and for the port itself.
 */
#include "dispatcher/headless/RoutingLine.h"

#include "common/base/Translation.h"
#include "dispatcher/core/Fleet.h"

std::string RoutingLine(const TDispatcherSettings& Settings, const TUnitTable& Table)
{
    std::string units;
    const auto& rows = Table.Rows();
    // Positions from MaxEmulators on are left out, and skipped rows still count towards that limit
    // because it applies to the position.
    for (size_t position = 0; position < rows.size() && position < TFleet::MaxEmulators; ++position) {
        // A row without a unit is never routed to; one without a usable port gets no emulator.
        if (!rows[position].Unit || CheckRowPort(Settings, position) != TRowPortCheck::Usable)
            continue;
        units += units.empty() ? "" : ", ";
        units += Format(
            Tr("unit %d to 127.0.0.1:%lld"), *rows[position].Unit, static_cast<long long>(RowPort(Settings, position)));
    }
    if (units.empty())
        return Format(Tr("Routing port %d: no unit has an emulator"), Settings.TcpIpPort);
    return Format(Tr("Routing port %d: %s"), Settings.TcpIpPort, units.c_str());
}
