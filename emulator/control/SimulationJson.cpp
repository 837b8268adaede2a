#include "emulator/control/SimulationJson.h"

#include "common/base/Errors.h"
#include "common/control/ControlRequest.h"
#include "emulator/core/project/SimulationSection.h"

#include <cstdint>
#include <string>

namespace {

EControlRequest BadSetting(const std::string& Name, const std::string& Expected)
{
    return EControlRequest(400, "The setting " + Name + " must be " + Expected + ".");
}

uint32_t WholeNumber(const std::string& Name, const nlohmann::json& Value, int64_t Max)
{
    if (!Value.is_number_integer() || Value.get<int64_t>() < 0 || Value.get<int64_t>() > Max)
        throw BadSetting(Name, "a whole number from 0 to " + std::to_string(Max));
    return Value.get<uint32_t>();
}

} // namespace

nlohmann::json SimulationJson(const TResponseFaults& Faults)
{
    return {
        { "delay_ms", Faults.DelayMs },
        { "jitter_ms", Faults.JitterMs },
        { "no_answer_percent", Faults.NoAnswerPercent },
        { "exception_code", Faults.ExceptionCode },
        { "exception_functions", Faults.ExceptionFunctions },
        { "exception_addresses", AddressRangeText(Faults.ExceptionFirstAddress, Faults.ExceptionLastAddress) },
        { "close_every", Faults.CloseEveryNth },
    };
}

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
            if (!value.is_number() || value.get<double>() < 0 || value.get<double>() > 100)
                throw BadSetting(name, "a number from 0 to 100");
            Faults.NoAnswerPercent = value.get<double>();
        } else if (name == "exception_code") {
            if (!value.is_number_integer() || !IsFaultExceptionCode(value.get<int>()))
                throw BadSetting(name, "0 (off), 1 to 4 or 6");
            Faults.ExceptionCode = value.get<uint8_t>();
        } else if (name == "exception_functions") {
            std::vector<uint8_t> codes;
            for (const auto& code : value.is_array() ? value : nlohmann::json::array({ nullptr })) {
                if (!code.is_number_integer() || code.get<int>() < 1 || code.get<int>() > 255)
                    throw BadSetting(name, "a list of function codes from 1 to 255 ([] for every one)");
                codes.push_back(code.get<uint8_t>());
            }
            Faults.ExceptionFunctions = codes;
        } else if (name == "exception_addresses") {
            try {
                if (!value.is_string())
                    throw EConvertError(name);
                std::tie(Faults.ExceptionFirstAddress, Faults.ExceptionLastAddress)
                    = ParseAddressRange(value.get<std::string>());
            } catch (const EConvertError&) {
                throw BadSetting(name, "an address range from 0 to 65535 as \"100-199\" or \"7\" (\"\" for every one)");
            }
        } else {
            throw EControlRequest(400, "There is no setting " + name + ".");
        }
    }
    return Faults;
}
