/*
 * Converts the test settings to and from the texts of an INI section. The text functions come in
 * pairs, so that what one writes its partner reads back, and the parsers report bad text as
 * EConvertError. ReadSimulationSection runs them key by key into local copies and hands those over
 * at the end; WriteSimulationSection uses the writing halves and leaves some keys out. Both walk
 * WireFaultNames, which keeps the wire fault keys the same in either direction.
 */
#include "emulator/core/project/SimulationSection.h"

#include "common/base/Conversions.h"
#include "common/base/Errors.h"
#include "common/base/Translation.h"

#include <charconv>
#include <cmath>
#include <functional>

namespace {

constexpr uint16_t LastAddress = 65535;

// The result is a view into the caller's text and lives no longer than that text. Once a first
// non-blank is found a last one exists too, so the length cannot wrap.
std::string_view Trimmed(std::string_view Text)
{
    const auto first = Text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return Text.substr(first, Text.find_last_not_of(" \t") - first + 1);
}

[[noreturn]] void ThrowNotValid(std::string_view Text)
{
    throw EConvertError(Format(Tr("'%s' is not a valid value"), VisibleText(Text).c_str()));
}

// A decimal number within Min..Max, or an error naming the text.
int32_t NumberIn(std::string_view Text, int32_t Min, int32_t Max)
{
    // The range is checked on the full int32_t, before callers narrow the result: 300 cast
    // straight to uint8_t would become 44.
    const auto value = TryStrToInt(Trimmed(Text));
    if (!value || *value < Min || *value > Max)
        ThrowNotValid(Text);
    return *value;
}

} // namespace

std::string FunctionListText(const std::vector<uint8_t>& Functions)
{
    std::string text;
    for (const uint8_t code : Functions) {
        if (!text.empty())
            text += ',';
        text += std::to_string(code);
    }
    return text;
}

std::vector<uint8_t> ParseFunctionList(std::string_view Text)
{
    std::vector<uint8_t> codes;
    size_t start = 0;
    // With "3,16" the starts are 0, 2 and 5, and 5 lies past the size of 4, which ends the loop.
    // Empty text makes one pass over an empty item and gives an empty list.
    while (start <= Text.size()) {
        const size_t end = std::min(Text.find_first_of(",; ", start), Text.size());
        const std::string_view item = Text.substr(start, end - start);
        // Neighbouring separators, as in "3, 16", leave an empty item between them, which is
        // skipped. Order and duplicates are kept.
        if (!Trimmed(item).empty())
            codes.push_back(static_cast<uint8_t>(NumberIn(item, 1, 255)));
        start = end + 1;
    }
    return codes;
}

std::string AddressRangeText(uint16_t First, uint16_t Last)
{
    // The full range becomes empty text, which ParseAddressRange turns back into 0 to 65535.
    if (First == 0 && Last == LastAddress)
        return {};
    if (First == Last)
        return std::to_string(First);
    return std::to_string(First) + "-" + std::to_string(Last);
}

std::pair<uint16_t, uint16_t> ParseAddressRange(std::string_view Text)
{
    const std::string_view text = Trimmed(Text);
    if (text.empty())
        return { 0, LastAddress };
    // The first "-" is taken as the separator, so "-5" has an empty first part and is refused
    // rather than read as a negative number. Without a dash the whole text is the first address
    // and also the last.
    const size_t dash = text.find('-');
    const auto first = static_cast<uint16_t>(NumberIn(text.substr(0, dash), 0, LastAddress));
    const auto last = dash == std::string_view::npos
        ? first
        : static_cast<uint16_t>(NumberIn(text.substr(dash + 1), 0, LastAddress));
    if (first > last)
        ThrowNotValid(Text);
    return { first, last };
}

std::string PercentText(double Percent)
{
    char text[32];
    // to_chars writes no terminating zero, so the string is built from the start of the buffer and
    // the returned end. The shortest form of a double fits easily in 32 characters.
    return { text, std::to_chars(text, text + sizeof text, Percent).ptr };
}

double ParsePercent(std::string_view Text)
{
    const std::string_view text = Trimmed(Text);
    double value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end pointer must reach the end of the text, which refuses "5%". The range test is
    // written as a negation so that "nan", which from_chars accepts, fails it as well.
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || !(value >= 0 && value <= 100))
        ThrowNotValid(Text);
    return value;
}

std::string WordOrderText(TByteOrder Order)
{
    // Only the order of the words survives here; whether bytes are swapped too has to be carried
    // by the key "ByteOrder".
    return HighWordFirst(Order) ? "HighWordFirst" : "LowWordFirst";
}

TByteOrder ParseByteOrder(std::string_view Text)
{
    const std::string_view text = Trimmed(Text);
    if (const auto order = ByteOrderNamed(text))
        return *order;
    if (SameText(text, "LowWordFirst") || SameText(text, "low"))
        return TByteOrder::CDAB;
    if (SameText(text, "HighWordFirst") || SameText(text, "high"))
        return TByteOrder::ABCD;
    ThrowNotValid(Text);
}

bool IsDefaultSimulation(const TSimulationSettings& Settings, TByteOrder Order)
{
    return Settings == TSimulationSettings {} && Order == TByteOrder::CDAB;
}

void ReadSimulationSection(const TIniFile& Ini, TSimulationSettings& Settings, TByteOrder& Order)
{
    // Values collect in locals, so an exception from any key leaves the caller's Settings and
    // Order untouched.
    TSimulationSettings read;
    TByteOrder order = TByteOrder::CDAB;
    // Each key that is there is read with its own rule; an error names the key and the file.
    const auto value = [&](const char* Key, const std::function<void(const std::string&)>& Take) {
        // A missing key never reaches its rule and keeps the default, which differs from a key
        // that is there with empty text.
        if (!Ini.ValueExists(SimulationSection, Key))
            return;
        const std::string text = Ini.ReadString(SimulationSection, Key, "");
        try {
            Take(text);
        } catch (const EConvertError&) {
            throw EConvertError(Format(Tr("\"%s\" is not a valid value for key %s in section [%s] of \"%s\""),
                VisibleText(text).c_str(), Key, SimulationSection, VisibleText(Ini.FileName()).c_str()));
        }
    };
    const auto number = [&](const char* Key, auto& Target, int32_t Min, int32_t Max) {
        value(Key, [&](const std::string& Text) {
            // Empty text counts as the lower bound, so an empty "CaptureLimitMiB" gives
            // MinCaptureLimitMiB and an empty delay gives 0.
            Target
                = static_cast<std::remove_reference_t<decltype(Target)>>(Text.empty() ? Min : NumberIn(Text, Min, Max));
        });
    };
    TResponseFaults& faults = read.Faults;
    number("ResponseDelay", faults.DelayMs, 0, INT32_MAX);
    number("ResponseJitter", faults.JitterMs, 0, INT32_MAX);
    value("NoAnswerPercent",
        [&](const std::string& Text) { faults.NoAnswerPercent = Text.empty() ? 0 : ParsePercent(Text); });
    value("ExceptionCode", [&](const std::string& Text) {
        const int32_t code = Text.empty() ? 0 : NumberIn(Text, 0, 255);
        // Being within 0 to 255 is not enough: the code must also pass IsFaultExceptionCode, and
        // the 0 from empty text goes through the same test.
        if (!IsFaultExceptionCode(code))
            ThrowNotValid(Text);
        faults.ExceptionCode = static_cast<uint8_t>(code);
    });
    value("ExceptionFunctions", [&](const std::string& Text) { faults.ExceptionFunctions = ParseFunctionList(Text); });
    value("ExceptionAddresses", [&](const std::string& Text) {
        std::tie(faults.ExceptionFirstAddress, faults.ExceptionLastAddress) = ParseAddressRange(Text);
    });
    number("CloseEveryNth", faults.CloseEveryNth, 0, INT32_MAX);
    value("WordOrder", [&](const std::string& Text) { order = ParseByteOrder(Text); });
    // This must stay after "WordOrder": both keys set the same local, and the later one wins.
    value("ByteOrder", [&](const std::string& Text) { order = ParseByteOrder(Text); });
    value(
        "CaptureEnabled", [&](const std::string& Text) { read.Capture.Enabled = !Text.empty() && StrToBoolIni(Text); });
    value("CaptureFile", [&](const std::string& Text) { read.Capture.File = Text; });
    number("CaptureLimitMiB", read.Capture.FileLimitMiB, MinCaptureLimitMiB, MaxCaptureLimitMiB);
    number("RtuOverTcpPort", read.RtuOverTcpPort, 0, 65535);
    for (const TWireFaultName& name : WireFaultNames)
        value(name.Key,
            [&](const std::string& Text) { faults.Percent(name.Fault) = Text.empty() ? 0 : ParsePercent(Text); });
    number("PiecePauseMs", faults.PiecePauseMs, 0, INT32_MAX);
    // All parsing is done by now. The reference faults points into read, so it must not be used
    // after this move.
    Settings = std::move(read);
    Order = order;
}

void WriteSimulationSection(TIniFile& Ini, const TSimulationSettings& Settings, TByteOrder Order)
{
    // A section that already exists is written even when everything is off; otherwise its old
    // settings would come back on the next load.
    if (IsDefaultSimulation(Settings, Order) && !Ini.SectionExists(SimulationSection))
        return;
    const TResponseFaults& faults = Settings.Faults;
    const auto integer
        = [&](const char* Key, uint32_t Value) { Ini.WriteString(SimulationSection, Key, std::to_string(Value)); };
    integer("ResponseDelay", faults.DelayMs);
    integer("ResponseJitter", faults.JitterMs);
    Ini.WriteString(SimulationSection, "NoAnswerPercent", PercentText(faults.NoAnswerPercent));
    integer("ExceptionCode", faults.ExceptionCode);
    Ini.WriteString(SimulationSection, "ExceptionFunctions", FunctionListText(faults.ExceptionFunctions));
    Ini.WriteString(SimulationSection, "ExceptionAddresses",
        AddressRangeText(faults.ExceptionFirstAddress, faults.ExceptionLastAddress));
    integer("CloseEveryNth", faults.CloseEveryNth);
    Ini.WriteString(SimulationSection, "WordOrder", WordOrderText(Order));
    // An existing "ByteOrder" has to be rewritten even for an order without swapped bytes, because
    // the reader lets it override "WordOrder" and a stale one would win.
    if (SwapsBytes(Order) || Ini.ValueExists(SimulationSection, "ByteOrder"))
        Ini.WriteString(SimulationSection, "ByteOrder", ByteOrderName(Order));
    Ini.WriteBool(SimulationSection, "CaptureEnabled", Settings.Capture.Enabled);
    Ini.WriteString(SimulationSection, "CaptureFile", Settings.Capture.File);
    integer("CaptureLimitMiB", Settings.Capture.FileLimitMiB);
    integer("RtuOverTcpPort", static_cast<uint32_t>(Settings.RtuOverTcpPort));
    // The wire faults only where they are used or were there: a section without them
    // keeps its bytes.
    const auto used = [&](const char* Key, bool Set) { return Set || Ini.ValueExists(SimulationSection, Key); };
    // A fault set back to 0 is still written when its key exists, so the old percentage does not
    // stay in the file.
    for (const TWireFaultName& name : WireFaultNames)
        if (used(name.Key, faults.Percent(name.Fault) > 0))
            Ini.WriteString(SimulationSection, name.Key, PercentText(faults.Percent(name.Fault)));
    // The pause is compared with its default, not with 0.
    if (used("PiecePauseMs", faults.PiecePauseMs != DefaultPiecePauseMs))
        integer("PiecePauseMs", faults.PiecePauseMs);
}
