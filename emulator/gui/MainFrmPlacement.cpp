// Where the main window was left: read from the settings file before it is first shown,
// written when it closes.
#include "emulator/gui/MainFrm.h"

#include "common/base/Errors.h"
#include "common/base/Paths.h"
#include "common/files/IniFile.h"
#include "common/qt/LogoPanel.h"
#include "common/qt/QtText.h"
#include "emulator/core/project/SettingsFile.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>

namespace {
// The windowing system's "restore to maximised" flag.
constexpr int32_t RestoreToMaximized = 2;

// The size of the whole desktop across all screens, not of the primary screen alone.
TDesktopSize DesktopSize()
{
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    return { desktop.width(), desktop.height() };
}
}

std::string TMainFrm::SettingsFile() const
{
    return SettingsFilePath(Core.SettingsName() + ".ini").string();
}

void TMainFrm::RestorePlacement()
{
    TMainFormPlacement placement;
    LoadMainFormPlacement(SettingsFile(), DesktopSize(), placement);
    const auto& pos = placement.Form.NormPos;
    // The stored right and bottom edges lie just outside the window, while QRect's corner belongs
    // to it. Edges 100 and 900 give a right side of 899 and a width of 800.
    const QRect normal(QPoint(pos[0], pos[1]), QPoint(pos[2] - 1, pos[3] - 1));
    if (normal.width() > 0 && normal.height() > 0)
        setGeometry(normal);
    // Maximised only after the normal geometry is set, so that the window has a size to go back
    // to.
    if (placement.Form.Flags & RestoreToMaximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    // The logo's page is a setting of its own beside the placement.
    try {
        // A file error here leaves the logo's page as it is, and the rest of the placement is
        // still restored.
        const std::string page = TIniFile(SettingsFile()).ReadString(MainFormSection, "LogoPage", "");
        if (!page.empty())
            Logo->SetPage(QUrl::fromUserInput(QText(page)));
    } catch (const EFileError&) {
    }
    const int registers = placement.PageControlRegistersHeight;
    const QList<int> sizes = Splitter->sizes();
    if (registers > 0 && sizes.size() == 2) {
        // Only the division changes: of 600 pixels in all, a stored 400 leaves 200 for the bits. A
        // stored height above the total leaves them 0, not a negative size.
        const int total = sizes[0] + sizes[1];
        Splitter->setSizes({ registers, std::max(total - registers, 0) });
    }
    RestoreGridViews();
}

void TMainFrm::StorePlacement()
{
    TMainFormPlacement placement;
    // A maximised or minimised window stores the place it would return to, not the one it has now.
    const QRect normal = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    // Adds back the 1 that RestorePlacement takes off, so the window does not shrink with each
    // start.
    placement.Form.NormPos = { normal.left(), normal.top(), normal.right() + 1, normal.bottom() + 1 };
    placement.Form.Flags = isMaximized() ? RestoreToMaximized : 0;
    placement.Form.PixelsPerInch = logicalDpiY();
    if (isMaximized())
        placement.Form.MinMaxPos = { -1, -1, geometry().left(), geometry().top() };
    placement.PageControlRegistersHeight = PageControlRegisters->height();
    placement.PageControlRegistersTop = PageControlRegisters->mapTo(this, QPoint(0, 0)).y();
    StoreMainFormPlacement(SettingsFile(), DesktopSize(), placement);
}
