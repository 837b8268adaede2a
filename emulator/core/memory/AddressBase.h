#pragma once
// How the window numbers the rows of its tables: by the Modbus address (from 0), from 1,
// or in PLC notation, where the leading digit names the table (00001 coils, 10001
// discrete inputs, 30001 input registers, 40001 holding registers).
#include <optional>
#include <string_view>

enum class TAddressBase { Zero, One, Plc };

/// "0", "1" or "PLC", as the settings file keeps the base.
const char* AddressBaseName(TAddressBase Base);
/// The base named Text (any case); none for any other text.
std::optional<TAddressBase> AddressBaseNamed(std::string_view Text);
