#pragma once
// The emulator's settings file: where its windows were left. "Regsim.ini", or
// "Regsim-n.ini" for instance n, beside the executable when that folder is writable,
// otherwise in the per-user configuration folder.
//
// A window's section holds "Flags", "PixelsPerInch", "MinMaxPos" and "NormPos"; the two
// positions are written twice, under the plain key and under the key followed by the
// desktop size ("NormPos(1920x1080)"), and read from the key of the current desktop size
// when present, else from the plain key. A missing or unreadable value leaves the
// window's own value, since a placement is never worth refusing to start over.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

/// Section of the main window; it also holds the register pane's keys.
constexpr const char* MainFormSection = "MainFrm";
/// Section of the script window.
constexpr const char* ScriptFormSection = "ScriptFrm";

/// Width and height of the desktop the placement belongs to.
struct TDesktopSize {
    int32_t Width = 0;
    int32_t Height = 0;
};

/// A window's placement as the windowing system reports it.
struct TFormPlacement {
    int32_t Flags = 0;
    int32_t PixelsPerInch = 96;
    std::array<int32_t, 4> MinMaxPos { -1, -1, -1, -1 }; ///< x and y minimised, x and y maximised
    std::array<int32_t, 4> NormPos { 0, 0, 0, 0 }; ///< left, top, right, bottom when restored
};

/// The main window's placement with its register pane.
struct TMainFormPlacement {
    TFormPlacement Form;
    int32_t PageControlRegistersHeight = 0;
    int32_t PageControlRegistersTop = 0;
};

/// "Regsim", or "Regsim-n" for instance n.
std::string SettingsName(std::optional<int32_t> Instance);

/// Overwrites the values of Placement that section Section of FileName holds; a file
/// that cannot be read changes nothing.
void LoadFormPlacement(
    const std::string& FileName, const std::string& Section, TDesktopSize Desktop, TFormPlacement& Placement);
/// Writes the placement into section Section, keeping the rest of the file. Throws
/// EFileError when the file cannot be written.
void StoreFormPlacement(
    const std::string& FileName, const std::string& Section, TDesktopSize Desktop, const TFormPlacement& Placement);
/// LoadFormPlacement of section "MainFrm" with the register pane's keys.
void LoadMainFormPlacement(const std::string& FileName, TDesktopSize Desktop, TMainFormPlacement& Placement);
/// StoreFormPlacement of section "MainFrm" with the register pane's keys.
void StoreMainFormPlacement(const std::string& FileName, TDesktopSize Desktop, const TMainFormPlacement& Placement);
