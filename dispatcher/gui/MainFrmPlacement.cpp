// Where the main window was left, in section "MainFrm" of "Regrelay.ini": read before the
// window is first shown, written when it closes.
#include "dispatcher/gui/MainFrm.h"

#include "common/base/Errors.h"
#include "common/base/Paths.h"
#include "common/files/IniFile.h"
#include "common/qt/WindowFrame.h"

namespace {
constexpr const char* Section = "MainFrm";
}

std::string TMainFrm::SettingsFile() const
{
    return SettingsFilePath("Regrelay.ini").string();
}

void TMainFrm::RestorePlacement()
{
    try {
        const TIniFile ini(SettingsFile());
        // The first start has no placement: the window is not left at the screen's corner.
        if (!ini.ValueExists(Section, "Left") || !ini.ValueExists(Section, "Top")) {
            CentreOnScreen(*this);
            return;
        }
        const QRect normal(ini.ReadInteger(Section, "Left", x()), ini.ReadInteger(Section, "Top", y()),
            ini.ReadInteger(Section, "Width", width()), ini.ReadInteger(Section, "Height", height()));
        // A placement is never worth refusing to start over: a broken one is left out.
        if (normal.width() >= minimumWidth() && normal.height() >= minimumHeight())
            setGeometry(normal);
        if (ini.ReadBool(Section, "Maximized", false))
            setWindowState(windowState() | Qt::WindowMaximized);
    } catch (const EFileError&) {
        CentreOnScreen(*this);
    }
}

void TMainFrm::StorePlacement()
{
    TIniFile ini(SettingsFile());
    const QRect normal = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    ini.WriteInteger(Section, "Left", normal.left());
    ini.WriteInteger(Section, "Top", normal.top());
    ini.WriteInteger(Section, "Width", normal.width());
    ini.WriteInteger(Section, "Height", normal.height());
    ini.WriteBool(Section, "Maximized", isMaximized());
    ini.UpdateFile();
}
