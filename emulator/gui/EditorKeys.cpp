/*
 * Sorts key presses into typed characters, Enter and shortcuts for the in-place editors.
 */
#include "emulator/gui/EditorKeys.h"

#include <QApplication>
#include <QKeyEvent>

char32_t TypedCharacter(const QKeyEvent& Key)
{
    const QString text = Key.text();
    if (text.isEmpty() || IsShortcut(Key))
        return 0;
    const char32_t c = text.toUcs4().value(0);
    // Backspace and Enter carry control characters as their text, so they count as typing nothing
    // here.
    return c < 0x20 || c == 0x7F ? 0 : c;
}

bool IsEnterKey(const QKeyEvent& Key)
{
    return Key.key() == Qt::Key_Return || Key.key() == Qt::Key_Enter;
}

bool IsShortcut(const QKeyEvent& Key)
{
    return (Key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
}

TKeyAction RefuseKey()
{
    QApplication::beep();
    return TKeyAction::Drop;
}
