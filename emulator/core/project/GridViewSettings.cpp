/*
 * Loads and stores two display choices as keys of the settings file's main form section. Loading
 * overwrites just the values the file supplies, so the caller passes an object that already holds
 * its defaults. Storing opens the file afresh, sets at most these two keys and then saves it.
 */
#include "emulator/core/project/GridViewSettings.h"

#include "common/base/Errors.h"
#include "common/files/IniFile.h"
#include "emulator/core/memory/AddressNotation.h"
#include "emulator/core/project/SettingsFile.h"

namespace {

constexpr const char* ViewsKey = "RegisterViews";
constexpr const char* BaseKey = "AddressBase";

// A name must not contain a comma, because ParseNames splits there.
std::string NamesText(const std::vector<std::string>& Names)
{
    std::string text;
    for (const std::string& name : Names)
        text += (text.empty() ? "" : ",") + name;
    return text;
}

std::vector<std::string> ParseNames(const std::string& Text)
{
    std::vector<std::string> names;
    size_t start = 0;
    // The bound is inclusive so that the piece after the last comma is visited too; there end is
    // the text's size and start steps past it. "Word, ,Hex" gives Word and Hex, the blank piece
    // being dropped.
    while (start <= Text.size()) {
        const size_t end = std::min(Text.find(',', start), Text.size());
        const std::string name = Text.substr(start, end - start);
        const size_t first = name.find_first_not_of(' ');
        if (first != std::string::npos)
            names.push_back(name.substr(first, name.find_last_not_of(' ') - first + 1));
        start = end + 1;
    }
    return names;
}

} // namespace

void LoadGridViews(const std::string& FileName, TGridViewSettings& Views)
{
    try {
        const TIniFile ini(FileName);
        // Tests for the key rather than its text, because a key left empty means that no view
        // shows.
        if (ini.ValueExists(MainFormSection, ViewsKey))
            Views.RegisterViews = ParseNames(ini.ReadString(MainFormSection, ViewsKey, ""));
        if (const auto base = AddressBaseNamed(ini.ReadString(MainFormSection, BaseKey, "")))
            Views.Base = *base;
    } catch (const EFileError&) {
        // The window keeps the views it was made with.
    }
}

void StoreGridViews(const std::string& FileName, const TGridViewSettings& Views)
{
    TIniFile ini(FileName);
    const TGridViewSettings defaults;
    // A choice set back to its default is still written when the key exists, or the old one would
    // return at the next load.
    if (Views.RegisterViews != defaults.RegisterViews || ini.ValueExists(MainFormSection, ViewsKey))
        ini.WriteString(MainFormSection, ViewsKey, NamesText(Views.RegisterViews));
    if (Views.Base != defaults.Base || ini.ValueExists(MainFormSection, BaseKey))
        ini.WriteString(MainFormSection, BaseKey, AddressBaseName(Views.Base));
    ini.UpdateFile();
}
