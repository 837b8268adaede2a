/*
 * Turns a port's line settings into text and back, and moves them between memory and an INI
 * section. The text lists are the shared base: an enum value is the index of its text, so loading,
 * storing, the summary line and the numeric speed all go through the same lists. Flow control has
 * no field of its own; it is worked out from four line-control fields and written back to them
 * through a small table. Storing changes only the INI object passed in, while loading opens the
 * named file itself.
 */
#include "common/serial/ComSettings.h"

#include "common/base/Conversions.h"
#include "common/base/Errors.h"
#include "common/base/Translation.h"
#include "common/files/IniFile.h"

namespace {

constexpr const char* Section = "ComPort";

// The value whose text matches Text in any letter case, or Fallback.
template <typename TValue>
TValue FromText(const std::vector<std::string>& Texts, const std::string& Text, TValue Fallback)
{
    // The index found becomes the enum value: "9600" is entry 7 of the baud list and Br9600 is
    // enumerator 7. Reordering a list or its enum alone would silently change the meaning of
    // stored files.
    for (size_t i = 0; i < Texts.size(); ++i)
        if (SameText(Texts[i], Text))
            return static_cast<TValue>(i);
    return Fallback;
}

template <typename TValue> const std::string& ToText(const std::vector<std::string>& Texts, TValue Value)
{
    // The checked access makes a value beyond its list throw std::out_of_range instead of reading
    // past the end.
    return Texts.at(static_cast<size_t>(Value));
}

// One row of the flow-control table: RTS line, CTS-controlled output, XON/XOFF in and out.
struct TFlowFields {
    TRtsControl Rts;
    bool OutCts;
    bool XonIn;
    bool XonOut;
    bool operator==(const TFlowFields&) const = default;
};

// The three rows must stay distinct, because FlowControl recognises a choice by comparing all four
// fields with them.
constexpr TFlowFields HardwareFlow { TRtsControl::Handshake, true, false, false };
constexpr TFlowFields SoftwareFlow { TRtsControl::Disabled, false, true, true };
constexpr TFlowFields NoFlow { TRtsControl::Disabled, false, false, false };

} // namespace

const std::vector<std::string>& BaudRateTexts()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const std::vector<std::string> texts { "Custom", "110", "300", "600", "1200", "2400", "4800", "9600",
        "14400", "19200", "38400", "56000", "57600", "115200", "128000", "256000" };
    return texts;
}

const std::vector<std::string>& DataBitsTexts()
{
    static const std::vector<std::string> texts { "5", "6", "7", "8" };
    return texts;
}

const std::vector<std::string>& StopBitsTexts()
{
    static const std::vector<std::string> texts { "1", "1.5", "2" };
    return texts;
}

const std::vector<std::string>& ParityTexts()
{
    static const std::vector<std::string> texts { "None", "Odd", "Even", "Mark", "Space" };
    return texts;
}

const std::vector<std::string>& FlowControlTexts()
{
    static const std::vector<std::string> texts { "Hardware", "Software", "None", "Custom" };
    return texts;
}

std::string BaudRateToStr(TBaudRate Value)
{
    return ToText(BaudRateTexts(), Value);
}

std::string DataBitsToStr(TDataBits Value)
{
    return ToText(DataBitsTexts(), Value);
}

std::string StopBitsToStr(TStopBits Value)
{
    return ToText(StopBitsTexts(), Value);
}

std::string ParityToStr(TParity Value)
{
    return ToText(ParityTexts(), Value);
}

std::string FlowControlToStr(TFlowControl Value)
{
    return ToText(FlowControlTexts(), Value);
}

const std::vector<std::string>& LineModeTexts()
{
    static const std::vector<std::string> texts { "RTU", "ASCII" };
    return texts;
}

std::string LineModeToStr(TLineMode Value)
{
    return ToText(LineModeTexts(), Value);
}

std::optional<TLineMode> LineModeNamed(const std::string& Text)
{
    for (size_t i = 0; i < LineModeTexts().size(); ++i)
        if (SameText(LineModeTexts()[i], Text))
            return static_cast<TLineMode>(i);
    return std::nullopt;
}

void TComSettings::SetFlowControl(TFlowControl Flow)
{
    // Custom has no row of its own; returning here keeps a hand-made combination intact.
    if (Flow == TFlowControl::Custom)
        return;
    const TFlowFields& fields = Flow == TFlowControl::Hardware ? HardwareFlow
        : Flow == TFlowControl::Software                       ? SoftwareFlow
                                                               : NoFlow;
    RtsControl = fields.Rts;
    OutCtsFlow = fields.OutCts;
    XonXoffIn = fields.XonIn;
    XonXoffOut = fields.XonOut;
}

TFlowControl TComSettings::FlowControl() const
{
    const TFlowFields fields { RtsControl, OutCtsFlow, XonXoffIn, XonXoffOut };
    if (fields == HardwareFlow)
        return TFlowControl::Hardware;
    if (fields == SoftwareFlow)
        return TFlowControl::Software;
    if (fields == NoFlow)
        return TFlowControl::None;
    // A partial match ends here too: RTS Enabled with the other three fields false equals no row,
    // so it is Custom, not None.
    return TFlowControl::Custom;
}

int32_t TComSettings::BaudValue() const
{
    // Custom is handled first because its list text is a word, not a number; for the others the
    // text is the speed, so Br19200 gives 19200.
    return BaudRate == TBaudRate::Custom ? CustomBaudRate : StrToInt(BaudRateToStr(BaudRate));
}

void LoadComSettings(TComSettings& Settings, const std::string& FileName)
{
    try {
        const TIniFile ini(FileName);
        // Each key falls back to the current value, so a missing key changes nothing.
        Settings.Port = ini.ReadString(Section, "Port", Settings.Port);
        Settings.BaudRate = FromText(
            BaudRateTexts(), ini.ReadString(Section, "BaudRate", BaudRateToStr(Settings.BaudRate)), TBaudRate::Br9600);
        if (Settings.BaudRate == TBaudRate::Custom)
            Settings.CustomBaudRate = ini.ReadInteger(Section, "CustomBaudRate", 9600);
        Settings.StopBits = FromText(
            StopBitsTexts(), ini.ReadString(Section, "StopBits", StopBitsToStr(Settings.StopBits)), TStopBits::Sb1);
        Settings.DataBits = FromText(
            DataBitsTexts(), ini.ReadString(Section, "DataBits", DataBitsToStr(Settings.DataBits)), TDataBits::Db8);
        Settings.Parity
            = FromText(ParityTexts(), ini.ReadString(Section, "Parity", ParityToStr(Settings.Parity)), TParity::None);
        // Fields that match no row read as "Custom" when the key is missing, and SetFlowControl
        // then leaves them alone. An unknown text takes the same path.
        Settings.SetFlowControl(FromText(FlowControlTexts(),
            ini.ReadString(Section, "FlowControl", FlowControlToStr(Settings.FlowControl())), TFlowControl::Custom));
        Settings.Mode
            = LineModeNamed(ini.ReadString(Section, "Mode", LineModeToStr(Settings.Mode))).value_or(TLineMode::Rtu);
    } catch (const std::runtime_error&) {
        throw EFileError(Tr("Failed to load settings"));
    }
}

void StoreComSettings(const TComSettings& Settings, TIniFile& Ini)
{
    Ini.WriteString(Section, "Port", Settings.Port);
    Ini.WriteString(Section, "BaudRate", BaudRateToStr(Settings.BaudRate));
    if (Settings.BaudRate == TBaudRate::Custom)
        Ini.WriteInteger(Section, "CustomBaudRate", Settings.CustomBaudRate);
    Ini.WriteString(Section, "StopBits", StopBitsToStr(Settings.StopBits));
    Ini.WriteString(Section, "DataBits", DataBitsToStr(Settings.DataBits));
    Ini.WriteString(Section, "Parity", ParityToStr(Settings.Parity));
    Ini.WriteString(Section, "FlowControl", FlowControlToStr(Settings.FlowControl()));
    // A Mode key already present must be overwritten even for RTU; otherwise a project switched
    // back from ASCII would load as ASCII again.
    if (Settings.Mode != TLineMode::Rtu || Ini.ValueExists(Section, "Mode"))
        Ini.WriteString(Section, "Mode", LineModeToStr(Settings.Mode));
}

std::string ComSettingsText(const TComSettings& Settings)
{
    // Parity comes before stop bits here, unlike the order in the INI section. With an unchanged
    // format, default settings give "COM1 - 9600,8,None,1,None"; a translation must keep six %s in
    // this order.
    return Format(Tr("%s - %s,%s,%s,%s,%s"), Settings.Port.c_str(), BaudRateToStr(Settings.BaudRate).c_str(),
        DataBitsToStr(Settings.DataBits).c_str(), ParityToStr(Settings.Parity).c_str(),
        StopBitsToStr(Settings.StopBits).c_str(), FlowControlToStr(Settings.FlowControl()).c_str());
}
