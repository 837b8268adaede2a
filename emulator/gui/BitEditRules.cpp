/*
 * Steers the keys of the bit table's cell editor and commits its text. GetEditText has to run
 * before KeyPress, which takes the cell from Row and Col; ExitCell gets its cell passed in.
 */
#include "emulator/gui/BitEditRules.h"

#include "emulator/gui/CellCommit.h"
#include "emulator/gui/EditorKeys.h"

#include <QKeyEvent>
#include <QLineEdit>

TBitEditRules::TBitEditRules(TSlaveMemory& Memory)
    : Memory(Memory)
{
}

void TBitEditRules::GetEditText(int32_t EditRow, int EditCol)
{
    Row = EditRow;
    Col = EditCol;
}

TKeyAction TBitEditRules::KeyPress(QLineEdit& Editor, const QKeyEvent& Key)
{
    if (Col != BitBinaryCol)
        return IsEnterKey(Key) ? TKeyAction::Close : TKeyAction::Pass;
    if (Key.key() == Qt::Key_Backspace)
        return TKeyAction::Pass;
    const char32_t typed = TypedCharacter(Key);
    // A shortcut without a character goes on to the digit test, where 0 is refused.
    if (typed == 0 && !IsEnterKey(Key) && !IsShortcut(Key))
        return TKeyAction::Pass;
    Editor.setText(Editor.text().left(1));
    if (IsEnterKey(Key)) {
        // Commits, then shows what the memory now holds, selected so that the next digit replaces
        // it.
        CommitBitCell(Memory, Row, BitBinaryCol, Editor.text().toStdString());
        Editor.setText(QString::fromStdString(Memory.BitCell(Row, BitBinaryCol)));
        Editor.selectAll();
        return TKeyAction::Drop;
    }
    if (!BitKeyAccepted(BitBinaryCol, typed))
        return RefuseKey();
    // The one character is replaced by the one typed.
    Editor.selectAll();
    return TKeyAction::Pass;
}

void TBitEditRules::ExitCell(int32_t CellRow, int CellCol, const std::string& Text)
{
    // An empty text stays empty here and commits as a cleared bit.
    CommitBitCell(
        Memory, CellRow, static_cast<TBitColumn>(CellCol), CellCol == BitBinaryCol ? Text.substr(0, 1) : Text);
}
