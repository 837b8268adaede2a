/*
 * Translates the emulator's response faults to a flat JSON object and back. SimulationJson writes
 * one key per setting, and SimulationFromJson takes the same keys, each of them optional, and lays
 * their values over the faults it is handed. The keys of the wire faults are derived from the
 * WireFaultNames table in both directions, so a new entry there needs no change here. Each number
 * is checked before it is narrowed to its field, and a refusal leaves as EControlRequest with
 * status 400.
 */
#include "emulator/control/SimulationJson.h"

#include "common/base/Errors.h"
#include "common/control/ControlRequest.h"
#include "emulator/core/project/SimulationSection.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace {

EControlRequest BadSetting(const std::string& Name, const std::string& Expected)
{
    return EControlRequest(400, "The setting " + Name + " must be " + Expected + ".");
}

// Value when it is a whole number from Min to Max; JSON keeps one beyond int64_t as unsigned.
std::optional<int64_t> WholeIn(const nlohmann::json& Value, int64_t Min, int64_t Max)
{
    // A value such as 9223372036854775808 has to be refused first, because get<int64_t> would wrap
    // it to a negative number. JSON stores 5.0 as a float, so it is refused too.
    if (!Value.is_number_integer() || (Value.is_number_unsigned() && Value.get<uint64_t>() > uint64_t { INT64_MAX }))
        return std::nullopt;
    const auto number = Value.get<int64_t>();
    return number < Min || number > Max ? std::nullopt : std::optional(number);
}

uint32_t WholeNumber(const std::string& Name, const nlohmann::json& Value, int64_t Max)
{
    const auto number = WholeIn(Value, 0, Max);
    if (!number)
        throw BadSetting(Name, "a whole number from 0 to " + std::to_string(Max));
    // The cast loses nothing as long as Max fits uint32_t; the callers pass INT32_MAX.
    return static_cast<uint32_t>(*number);
}

// "wrong_transaction_percent" for --wrong-transaction: the option's words, as the other settings are named.
std::string WireFaultSetting(const TWireFaultName& Name)
{
    // Dropping two characters relies on each Option starting with two dashes.
    std::string setting = std::string(Name.Option).substr(2) + "_percent";
    for (char& c : setting)
        c = c == '-' ? '_' : c;
    return setting;
}

double PercentSetting(const std::string& Name, const nlohmann::json& Value)
{
    // Fractions such as 0.5 pass, and so do both ends, 0 and 100.
    if (!Value.is_number() || Value.get<double>() < 0 || Value.get<double>() > 100)
        throw BadSetting(Name, "a number from 0 to 100");
    return Value.get<double>();
}

} // namespace

std::vector<std::string> WireFaultSettings()
{
    std::vector<std::string> names;
    for (const TWireFaultName& name : WireFaultNames)
        names.push_back(WireFaultSetting(name));
    return names;
}

nlohmann::json SimulationJson(const TResponseFaults& Faults)
{
    // nlohmann::json makes an object of a list whose elements are all pairs starting with a
    // string.
    nlohmann::json settings = {
        { "delay_ms", Faults.DelayMs },
        { "jitter_ms", Faults.JitterMs },
        { "no_answer_percent", Faults.NoAnswerPercent },
        { "exception_code", Faults.ExceptionCode },
        { "exception_functions", Faults.ExceptionFunctions },
        { "exception_addresses", AddressRangeText(Faults.ExceptionFirstAddress, Faults.ExceptionLastAddress) },
        { "close_every", Faults.CloseEveryNth },
    };
    for (const TWireFaultName& name : WireFaultNames)
        settings[WireFaultSetting(name)] = Faults.Percent(name.Fault);
    settings["piece_pause_ms"] = Faults.PiecePauseMs;
    return settings;
}

// Faults is a copy, so a throw halfway through Body leaves the caller's settings as they were. An
// empty object returns them unchanged.
TResponseFaults SimulationFromJson(TResponseFaults Faults, const nlohmann::json& Body)
{
    for (const auto& [name, value] : Body.items()) {
        if (name == "delay_ms") {
            Faults.DelayMs = WholeNumber(name, value, INT32_MAX);
        } else if (name == "jitter_ms") {
            Faults.JitterMs = WholeNumber(name, value, INT32_MAX);
        } else if (name == "close_every") {
            Faults.CloseEveryNth = WholeNumber(name, value, INT32_MAX);
        } else if (name == "no_answer_percent") {
            Faults.NoAnswerPercent = PercentSetting(name, value);
        } else if (name == "piece_pause_ms") {
            Faults.PiecePauseMs = WholeNumber(name, value, INT32_MAX);
        } else if (name == "exception_code") {
            // The range check comes before the cast to int: 4294967297 would otherwise be cut to 1
            // and pass as an exception code.
            const auto code = WholeIn(value, 0, 255);
            if (!code || !IsFaultExceptionCode(static_cast<int>(*code)))
                throw BadSetting(name, "0 (off), 1 to 4 or 6");
            Faults.ExceptionCode = static_cast<uint8_t>(*code);
        } else if (name == "exception_functions") {
            std::vector<uint8_t> codes;
            // A value that is no array is replaced by [null], whose one element fails WholeIn, so
            // it ends in the same message as a bad code. An empty array skips the loop and stores
            // an empty list.
            for (const auto& code : value.is_array() ? value : nlohmann::json::array({ nullptr })) {
                const auto function = WholeIn(code, 1, 255);
                if (!function)
                    throw BadSetting(name, "a list of function codes from 1 to 255 ([] for every one)");
                codes.push_back(static_cast<uint8_t>(*function));
            }
            Faults.ExceptionFunctions = codes;
        } else if (name == "exception_addresses") {
            try {
                // Thrown only to reach the catch below, so that a value of another JSON type and a
                // text that does not parse are refused alike.
                if (!value.is_string())
                    throw EConvertError(name);
                std::tie(Faults.ExceptionFirstAddress, Faults.ExceptionLastAddress)
                    = ParseAddressRange(value.get<std::string>());
            } catch (const EConvertError&) {
                throw BadSetting(name, "an address range from 0 to 65535 as \"100-199\" or \"7\" (\"\" for every one)");
            }
        } else if (const auto wire = std::find_if(WireFaultNames.begin(), WireFaultNames.end(),
                       [&](const TWireFaultName& Wire) { return WireFaultSetting(Wire) == name; });
                   wire != WireFaultNames.end()) {
            Faults.Percent(wire->Fault) = PercentSetting(name, value);
        } else {
            throw EControlRequest(400, "There is no setting " + name + ".");
        }
    }
    return Faults;
}
