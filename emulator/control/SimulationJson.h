#pragma once
// The test settings as the control API shows and takes them: the faults of the response
// path, each by the name of its option ("delay_ms" for --delay).
#include "modbus/wire/ResponseFaultSettings.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

/// The names of the wire faults' settings: "wrong_transaction_percent" for --wrong-transaction.
std::vector<std::string> WireFaultSettings();
/// Every setting of Faults.
nlohmann::json SimulationJson(const TResponseFaults& Faults);
/// Faults with the settings that Body names replaced; throws EControlRequest (400) for an
/// unknown name or a value out of range, naming the first one.
TResponseFaults SimulationFromJson(TResponseFaults Faults, const nlohmann::json& Body);
