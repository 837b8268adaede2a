#include "common/qt/WindowFrame.h"

#include <QScreen>
#include <QWidget>

void CentreOnScreen(QWidget& Window)
{
    const QScreen* screen = Window.screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // move() places the frame, so the title bar stays on the screen.
    Window.move(area.center() - QPoint(Window.width() / 2, Window.height() / 2));
}

void ShowCaptionWhenMinimized(QWidget& Window)
{
    Window.setWindowIconText(Window.windowTitle());
    QObject::connect(&Window, &QWidget::windowTitleChanged, &Window,
        [&Window](const QString& Title) { Window.setWindowIconText(Title); });
}
