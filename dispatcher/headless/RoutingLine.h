#pragma once
// The line the headless dispatcher prints after Run, so that a user can see without a
// master which units it routes and where their emulators listen.
#include "dispatcher/core/DispatcherSettings.h"
#include "dispatcher/core/UnitTable.h"

#include <string>

/// "Routing port P: unit U to 127.0.0.1:Q, ..." for every row that got an emulator port.
std::string RoutingLine(const TDispatcherSettings& Settings, const TUnitTable& Table);
