#include "emulator/gui/RecordedEditRules.h"

TRecordedEditRules::TRecordedEditRules(TCellEditRules& Rules, TCellHistory& History, TMemoryTable Table)
    : Rules(Rules)
    , History(History)
    , Table(Table)
{
}

void TRecordedEditRules::GetEditText(int32_t Row, int Col)
{
    Rules.GetEditText(Row, Col);
    History.Begin(Table, Row, Table == TMemoryTable::HoldingRegisters && WritesTwoRegisters(Col) ? Row + 1 : Row);
}

TKeyAction TRecordedEditRules::KeyPress(QLineEdit& Editor, const QKeyEvent& Key)
{
    return Rules.KeyPress(Editor, Key);
}

void TRecordedEditRules::ExitCell(int32_t Row, int Col, const std::string& Text)
{
    struct TEnd {
        TCellHistory& History;
        ~TEnd() { History.End(); }
    } end { History };
    Rules.ExitCell(Row, Col, Text);
}

void TRecordedEditRules::EditDiscarded()
{
    Rules.EditDiscarded();
    History.End();
}
