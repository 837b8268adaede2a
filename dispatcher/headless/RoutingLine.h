#pragma once
// What the headless dispatcher tells after Run, so that a user can see without a master
// which units it routes and where their emulators listen: a log line, and the same as
// the ready file's "units".
#include "dispatcher/core/DispatcherSettings.h"
#include "dispatcher/core/UnitTable.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

/// A unit and the port of its emulator on 127.0.0.1.
struct TRoute {
    int32_t Unit = 0;
    int64_t Port = 0;
};

/// Every row that got an emulator port, in table order.
std::vector<TRoute> Routes(const TDispatcherSettings& Settings, const TUnitTable& Table);

/// "Routing port P: unit U to 127.0.0.1:Q, ..." for every route.
std::string RoutingLine(const TDispatcherSettings& Settings, const TUnitTable& Table);

/// [{"unit": U, "port": Q}, ...] for every route.
nlohmann::json RoutesObject(const TDispatcherSettings& Settings, const TUnitTable& Table);
