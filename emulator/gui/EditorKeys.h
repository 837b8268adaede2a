#pragma once
// How the in-place editors read a key press.
#include "emulator/gui/CellEditRules.h"

class QKeyEvent;

/// The character a key press types, or 0 for keys that type none (navigation, Delete)
/// and for shortcuts, which count as refused characters where a column filters.
char32_t TypedCharacter(const QKeyEvent& Key);
/// True for Enter and Return.
bool IsEnterKey(const QKeyEvent& Key);
/// True for the key presses a filtering column refuses outright (shortcuts like Ctrl+V).
bool IsShortcut(const QKeyEvent& Key);
/// A key a filtering column does not take: dropped with a beep.
TKeyAction RefuseKey();
