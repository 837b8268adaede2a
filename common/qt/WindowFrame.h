#pragma once
// How a main window stands on the desktop: where it goes when no placement was kept, and
// the name it shows (and screen readers read) while minimized.
class QWidget;

/// Centres Window, title bar and all, on the available part of its screen.
void CentreOnScreen(QWidget& Window);

/// Keeps Window's icon text equal to its caption, now and whenever the caption changes.
void ShowCaptionWhenMinimized(QWidget& Window);
