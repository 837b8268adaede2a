/*
 * Routes picks the table rows that have a unit and a usable port, and both the text line and the
 * JSON array are made from its result, so the two name the same units in the same order.
 */
#include "dispatcher/headless/RoutingLine.h"

#include "common/base/Translation.h"
#include "dispatcher/core/Fleet.h"

std::vector<TRoute> Routes(const TDispatcherSettings& Settings, const TUnitTable& Table)
{
    std::vector<TRoute> routes;
    const auto& rows = Table.Rows();
    // Ports belong to row positions, so a skipped row closes no gap: with units 1, none and 3, the
    // third row still takes RowPort of position 2.
    for (size_t position = 0; position < rows.size() && position < TFleet::MaxEmulators; ++position) {
        // A row without a unit is never routed to; one without a usable port gets no emulator.
        if (!rows[position].Unit || CheckRowPort(Settings, position) != TRowPortCheck::Usable)
            continue;
        routes.push_back({ *rows[position].Unit, static_cast<int64_t>(RowPort(Settings, position)) });
    }
    return routes;
}

std::string RoutingLine(const TDispatcherSettings& Settings, const TUnitTable& Table)
{
    std::string units;
    for (const TRoute& route : Routes(Settings, Table)) {
        units += units.empty() ? "" : ", ";
        units += Format(Tr("unit %d to 127.0.0.1:%lld"), route.Unit, static_cast<long long>(route.Port));
    }
    if (units.empty())
        return Format(Tr("Routing port %d: no unit has an emulator"), Settings.TcpIpPort);
    return Format(Tr("Routing port %d: %s"), Settings.TcpIpPort, units.c_str());
}

nlohmann::json RoutesObject(const TDispatcherSettings& Settings, const TUnitTable& Table)
{
    // Made an array at once, so that no routes give [] and not null.
    nlohmann::json units = nlohmann::json::array();
    for (const TRoute& route : Routes(Settings, Table))
        units.push_back({ { "unit", route.Unit }, { "port", route.Port } });
    return units;
}
