#include "emulator/gui/LeftShiftKey.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace {

// The X11 key symbol that the xcb and Wayland platforms report as the native virtual key.
constexpr quint32 XK_Shift_L = 0xffe1;

bool IsLeftShift(const QKeyEvent& Event)
{
    return Event.nativeVirtualKey() == XK_Shift_L;
}

} // namespace

TLeftShiftKey::TLeftShiftKey(QObject* Parent)
    : QObject(Parent)
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool TLeftShiftKey::eventFilter(QObject*, QEvent* Event)
{
    switch (Event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (const auto* key = static_cast<QKeyEvent*>(Event); key->key() == Qt::Key_Shift) {
            if (IsLeftShift(*key))
                Down = Event->type() == QEvent::KeyPress;
            break;
        }
        [[fallthrough]];
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        // Input without Shift: the left one was let go while another application had
        // the keyboard, so its release never came here.
        if (!static_cast<QInputEvent*>(Event)->modifiers().testFlag(Qt::ShiftModifier))
            Down = false;
        break;
    case QEvent::ApplicationStateChange:
        if (static_cast<QApplicationStateChangeEvent*>(Event)->applicationState() != Qt::ApplicationActive)
            Down = false;
        break;
    default:
        break;
    }
    return false;
}
