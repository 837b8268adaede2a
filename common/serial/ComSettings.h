#pragma once
// Serial line parameters of the gateway's port, with their stored text forms.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TIniFile;

enum class TBaudRate {
    Custom,
    Br110,
    Br300,
    Br600,
    Br1200,
    Br2400,
    Br4800,
    Br9600,
    Br14400,
    Br19200,
    Br38400,
    Br56000,
    Br57600,
    Br115200,
    Br128000,
    Br256000
};
enum class TDataBits { Db5, Db6, Db7, Db8 };
enum class TStopBits { Sb1, Sb1_5, Sb2 };
enum class TParity { None, Odd, Even, Mark, Space };
enum class TFlowControl { Hardware, Software, None, Custom };
/// RTS line control of the port.
enum class TRtsControl { Disabled, Enabled, Handshake, Toggle };
/// How Modbus frames travel on the line: binary and cut by silence, or as ASCII text.
enum class TLineMode { Rtu, Ascii };

/// The settings of the gateway's port object (held by the port itself, no other copy).
struct TComSettings {
    std::string Port = "COM1";
    TBaudRate BaudRate = TBaudRate::Br9600;
    int32_t CustomBaudRate = 9600; ///< the line speed when BaudRate is Custom
    TDataBits DataBits = TDataBits::Db8;
    TStopBits StopBits = TStopBits::Sb1;
    TParity Parity = TParity::None;
    // The four line-control fields that FlowControl sets and is read back from.
    TRtsControl RtsControl = TRtsControl::Disabled;
    bool OutCtsFlow = false;
    bool XonXoffIn = false;
    bool XonXoffOut = false;
    /// The gateway's framing, on the serial line and on RTU over TCP alike.
    TLineMode Mode = TLineMode::Rtu;

    bool operator==(const TComSettings&) const = default;

    /// Sets the four line-control fields; Custom leaves them as they are.
    void SetFlowControl(TFlowControl Flow);
    /// Hardware or Software when the fields hold exactly that row, None when none is active, else Custom.
    TFlowControl FlowControl() const;
    /// The speed in baud that the line runs at (CustomBaudRate for Custom).
    int32_t BaudValue() const;
};

constexpr uint8_t XonChar = 17;
constexpr uint8_t XoffChar = 19;

/// Text lists in stored and dialog order.
const std::vector<std::string>& BaudRateTexts();
const std::vector<std::string>& DataBitsTexts();
const std::vector<std::string>& StopBitsTexts();
const std::vector<std::string>& ParityTexts();
const std::vector<std::string>& FlowControlTexts();
/// "RTU", "ASCII".
const std::vector<std::string>& LineModeTexts();

std::string BaudRateToStr(TBaudRate Value);
std::string DataBitsToStr(TDataBits Value);
std::string StopBitsToStr(TStopBits Value);
std::string ParityToStr(TParity Value);
std::string FlowControlToStr(TFlowControl Value);
std::string LineModeToStr(TLineMode Value);
/// "RTU" or "ASCII" in any letter case; nothing for another text.
std::optional<TLineMode> LineModeNamed(const std::string& Text);

/// Reads the section "ComPort" of the INI file into Settings; missing keys keep the
/// current values, unknown texts take the fallbacks. Throws "Failed to load settings".
void LoadComSettings(TComSettings& Settings, const std::string& FileName);
/// Writes the section "ComPort" into the INI text in memory, keeping the rest of it; the
/// project writes the file with its other files. Mode is written only when it is ASCII or
/// the section holds it already, so an RTU project keeps its bytes.
void StoreComSettings(const TComSettings& Settings, TIniFile& Ini);
/// "%s - %s,%s,%s,%s,%s": Port, BaudRate, DataBits, Parity, StopBits, FlowControl.
std::string ComSettingsText(const TComSettings& Settings);
