#include "emulator/gui/RegisterEditRules.h"

#include "emulator/gui/CellCommit.h"
#include "emulator/gui/EditorKeys.h"

#include <QKeyEvent>
#include <QLineEdit>

TRegisterEditRules::TRegisterEditRules(TSlaveMemory& Memory)
    : Memory(Memory)
{
}

void TRegisterEditRules::GetEditText(int32_t Row, int Col)
{
    Memory.SetEditMarker(Col, Row, true);
}

TKeyAction TRegisterEditRules::KeyPress(QLineEdit& Editor, const QKeyEvent& Key)
{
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
        return RefuseKey();
    const char32_t typed = TypedCharacter(Key);
    if (typed == 0)
        return TKeyAction::Pass;
    return RegisterKeyAccepted(col, typed) ? TKeyAction::Pass : RefuseKey();
}

void TRegisterEditRules::ExitCell(int32_t Row, int Col, const std::string& Text)
{
    // No editor is open from here on, so this commit rewrites every view of the row.
    Memory.SetEditMarker(Memory.EditCol(), Memory.EditRow(), false);
    CommitRegisterCell(Memory, Row, static_cast<TRegisterColumn>(Col), Text);
}

void TRegisterEditRules::EditDiscarded()
{
    Memory.SetEditMarker(Memory.EditCol(), Memory.EditRow(), false);
}
