/*
 * Moves window placements between their structs and an INI file. Both load functions hand the
 * opened file to ReadPlacement, whose helpers overwrite a field just when its text parses, so the
 * caller fills the struct with usable values beforehand. Both store functions open the file,
 * change its keys through WritePlacement and finish with UpdateFile. The main window takes the
 * same path and adds the two register pane keys to its section.
 */
#include "emulator/core/project/SettingsFile.h"

#include "common/base/Conversions.h"
#include "common/base/Errors.h"
#include "common/base/Translation.h"
#include "common/files/IniFile.h"

namespace {

using TQuad = std::array<int32_t, 4>;

std::string SizedKey(const char* Key, TDesktopSize Desktop)
{
    return Format("%s(%dx%d)", Key, Desktop.Width, Desktop.Height);
}

std::string QuadText(const TQuad& Quad)
{
    return Format("%d,%d,%d,%d", Quad[0], Quad[1], Quad[2], Quad[3]);
}

// Cuts the text at its first three commas; the fourth piece takes all that is left. "10,20,300"
// finds no third comma and gives nullopt, while "1,2,3,4,5" hands "4,5" to TryStrToInt as the last
// number.
std::optional<TQuad> ParseQuad(const std::string& Text)
{
    TQuad quad {};
    size_t start = 0;
    for (size_t i = 0; i < quad.size(); ++i) {
        const size_t comma = i + 1 < quad.size() ? Text.find(',', start) : Text.size();
        if (comma == std::string::npos)
            return std::nullopt;
        const auto value = TryStrToInt(std::string_view(Text).substr(start, comma - start));
        if (!value)
            return std::nullopt;
        quad[i] = *value;
        start = comma + 1;
    }
    return quad;
}

// A missing key arrives as the empty default text, which is no number, so Value keeps what the
// caller put there.
void ReadValidInteger(const TIniFile& Ini, const std::string& Section, const char* Key, int32_t& Value)
{
    if (const auto value = TryStrToInt(Ini.ReadString(Section, Key, "")))
        Value = *value;
}

// The desktop's own key first, then the plain one.
void ReadQuad(const TIniFile& Ini, const std::string& Section, const char* Key, TDesktopSize Desktop, TQuad& Quad)
{
    // A malformed text under the sized key counts like a missing one, so the plain key still gets
    // its turn.
    for (const std::string& key : { SizedKey(Key, Desktop), std::string(Key) })
        if (const auto quad = ParseQuad(Ini.ReadString(Section, key, ""))) {
            // The four numbers are replaced together, so a half-readable text cannot mix old and
            // new coordinates.
            Quad = *quad;
            return;
        }
}

void ReadPlacement(const TIniFile& Ini, const std::string& Section, TDesktopSize Desktop, TFormPlacement& Placement)
{
    ReadValidInteger(Ini, Section, "Flags", Placement.Flags);
    ReadValidInteger(Ini, Section, "PixelsPerInch", Placement.PixelsPerInch);
    ReadQuad(Ini, Section, "MinMaxPos", Desktop, Placement.MinMaxPos);
    ReadQuad(Ini, Section, "NormPos", Desktop, Placement.NormPos);
}

void WritePlacement(TIniFile& Ini, const std::string& Section, TDesktopSize Desktop, const TFormPlacement& Placement)
{
    Ini.WriteInteger(Section, "Flags", Placement.Flags);
    Ini.WriteInteger(Section, "PixelsPerInch", Placement.PixelsPerInch);
    // The plain key takes the latest position whatever the desktop, which gives a desktop size
    // without a key of its own something to fall back on.
    for (const std::string& key : { std::string("MinMaxPos"), SizedKey("MinMaxPos", Desktop) })
        Ini.WriteString(Section, key, QuadText(Placement.MinMaxPos));
    for (const std::string& key : { std::string("NormPos"), SizedKey("NormPos", Desktop) })
        Ini.WriteString(Section, key, QuadText(Placement.NormPos));
}

} // namespace

std::string SettingsName(std::optional<int32_t> Instance)
{
    // This tests whether a number is present, not its value: instance 0 gives "Regsim-0".
    return Instance ? Format("Regsim-%d", *Instance) : std::string("Regsim");
}

void LoadFormPlacement(
    const std::string& FileName, const std::string& Section, TDesktopSize Desktop, TFormPlacement& Placement)
{
    try {
        ReadPlacement(TIniFile(FileName), Section, Desktop, Placement);
    } catch (const EFileError&) {
        // The window keeps the placement it was made with.
    }
}

void StoreFormPlacement(
    const std::string& FileName, const std::string& Section, TDesktopSize Desktop, const TFormPlacement& Placement)
{
    TIniFile ini(FileName);
    WritePlacement(ini, Section, Desktop, Placement);
    ini.UpdateFile();
}

void LoadMainFormPlacement(const std::string& FileName, TDesktopSize Desktop, TMainFormPlacement& Placement)
{
    try {
        const TIniFile ini(FileName);
        ReadPlacement(ini, MainFormSection, Desktop, Placement.Form);
        ReadValidInteger(ini, MainFormSection, "PageControlRegisters_Height", Placement.PageControlRegistersHeight);
        ReadValidInteger(ini, MainFormSection, "PageControlRegisters_Top", Placement.PageControlRegistersTop);
    } catch (const EFileError&) {
        // The window keeps the placement it was made with.
    }
}

void StoreMainFormPlacement(const std::string& FileName, TDesktopSize Desktop, const TMainFormPlacement& Placement)
{
    TIniFile ini(FileName);
    WritePlacement(ini, MainFormSection, Desktop, Placement.Form);
    ini.WriteInteger(MainFormSection, "PageControlRegisters_Height", Placement.PageControlRegistersHeight);
    ini.WriteInteger(MainFormSection, "PageControlRegisters_Top", Placement.PageControlRegistersTop);
    // One update after both groups of keys puts the window and its pane into the file together.
    ini.UpdateFile();
}
