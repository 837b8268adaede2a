/*
 * Decides what a key does in a table's in-place editor and when the text reaches the slave memory.
 * GetEditText notes the cell, KeyPress filters or commits, and ExitCell commits on leaving. The
 * register side keeps its current cell as the edit marker inside the memory, while the bit side
 * keeps it in its own Row and Col.
 */
#include "emulator/gui/TableEditing.h"

#include "emulator/gui/GridEditing.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// A key a filtering column does not take: dropped with a beep.
TKeyAction Refuse()
{
    QApplication::beep();
    return TKeyAction::Drop;
}

} // namespace

TRegisterEditing::TRegisterEditing(TSlaveMemory& Memory)
    : Memory(Memory)
{
}

void TRegisterEditing::GetEditText(int32_t Row, int Col)
{
    Memory.SetEditMarker(Col, Row, true);
}

TKeyAction TRegisterEditing::KeyPress(QLineEdit& Editor, const QKeyEvent& Key)
{
    // Tested before the filter, which would otherwise get to judge it as a typed character.
    if (Key.key() == Qt::Key_Backspace)
        return TKeyAction::Pass;
    const auto col = static_cast<TRegisterColumn>(Memory.EditCol());
    if (IsEnterKey(Key)) {
        CommitRegisterCell(Memory, Memory.EditRow(), col, Editor.text().toStdString());
        return TKeyAction::Close;
    }
    if (col == NoCol || col == InfoCol)
        return TKeyAction::Pass;
    if (IsShortcut(Key))
        return Refuse();
    const char32_t typed = TypedCharacter(Key);
    if (typed == 0)
        return TKeyAction::Pass;
    return RegisterKeyAccepted(col, typed) ? TKeyAction::Pass : Refuse();
}

void TRegisterEditing::ExitCell(const std::string& Text)
{
    // The cell is known only from the marker, so it is read before the marker is cleared.
    const int32_t row = Memory.EditRow();
    const auto col = static_cast<TRegisterColumn>(Memory.EditCol());
    // No editor is open from here on, so this commit rewrites every view of the row.
    Memory.SetEditMarker(col, row, false);
    CommitRegisterCell(Memory, row, col, Text);
}

void TRegisterEditing::EditDiscarded()
{
    Memory.SetEditMarker(Memory.EditCol(), Memory.EditRow(), false);
}

TBitEditing::TBitEditing(TSlaveMemory& Memory)
    : Memory(Memory)
{
}

void TBitEditing::GetEditText(int32_t EditRow, int EditCol)
{
    Row = EditRow;
    Col = EditCol;
}

TKeyAction TBitEditing::KeyPress(QLineEdit& Editor, const QKeyEvent& Key)
{
    // Enter writes nothing here in the other columns; their text is committed by ExitCell.
    if (Col != BitBinaryCol)
        return IsEnterKey(Key) ? TKeyAction::Close : TKeyAction::Pass;
    if (Key.key() == Qt::Key_Backspace)
        return TKeyAction::Pass;
    const char32_t typed = TypedCharacter(Key);
    if (typed == 0 && !IsEnterKey(Key) && !IsShortcut(Key))
        return TKeyAction::Pass;
    // Cuts the text to its first character before the key acts, so "10" becomes "1".
    Editor.setText(Editor.text().left(1));
    if (IsEnterKey(Key)) {
        CommitBitCell(Memory, Row, BitBinaryCol, Editor.text().toStdString());
        // Shows what the memory now holds, which may differ from the text entered, and selects it
        // so that the next character replaces it.
        Editor.setText(QString::fromStdString(Memory.BitCell(Row, BitBinaryCol)));
        Editor.selectAll();
        return TKeyAction::Drop;
    }
    if (!BitKeyAccepted(BitBinaryCol, typed))
        return Refuse();
    // The one character is replaced by the one typed.
    Editor.selectAll();
    return TKeyAction::Pass;
}

void TBitEditing::ExitCell(const std::string& Text)
{
    // The binary cell commits one character at most: "101" is stored as "1", and empty text stays
    // empty.
    CommitBitCell(Memory, Row, static_cast<TBitColumn>(Col), Col == BitBinaryCol ? Text.substr(0, 1) : Text);
}
