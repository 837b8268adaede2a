/*
 * Converts between a live window and its stored placement. PlacementOf packs position and size
 * into one rectangle, and ApplyPlacement unpacks it, fits it to the window's limits and the
 * screen, and centres the window when it does not fit there.
 */
#include "emulator/gui/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

TDesktopSize CurrentDesktopSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the default QSize makes both values -1.
    const QSize size = screen ? screen->geometry().size() : QSize();
    return { size.width(), size.height() };
}

TFormPlacement PlacementOf(const QWidget& Window)
{
    TFormPlacement placement;
    const QPoint topLeft = Window.pos();
    // A 462 by 336 window at (100, 50) is kept as {100, 50, 562, 386}.
    placement.NormPos = { topLeft.x(), topLeft.y(), topLeft.x() + Window.width(), topLeft.y() + Window.height() };
    placement.PixelsPerInch = Window.logicalDpiY();
    return placement;
}

void ApplyPlacement(QWidget& Window, const TFormPlacement& Placement, const QWidget* Owner)
{
    const auto& [left, top, right, bottom] = Placement.NormPos;
    const QRect stored(QPoint(left, top), QSize(right - left, bottom - top));
    if (stored.isValid())
        Window.resize(stored.size().expandedTo(Window.minimumSize()).boundedTo(Window.maximumSize()));
    const QScreen* screen = Owner ? Owner->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    // The window's centre decides, so one hanging partly off the screen still returns to its
    // place.
    if (stored.isValid() && (area.isEmpty() || area.contains(QRect(stored.topLeft(), Window.size()).center()))) {
        Window.move(stored.topLeft());
        return;
    }
    // Shown on the screen of the window that opened it.
    const QRect over = Owner ? Owner->frameGeometry() : area;
    Window.move(over.center() - QPoint(Window.width() / 2, Window.height() / 2));
}
