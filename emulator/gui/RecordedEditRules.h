#pragma once
// A table's editor rules that record every edit of its in-place editor for undo and redo.
#include "emulator/gui/CellEditRules.h"
#include "emulator/gui/CellHistory.h"

class TRecordedEditRules : public TCellEditRules {
public:
    TRecordedEditRules(TCellEditRules& Rules, TCellHistory& History, TMemoryTable Table);
    void GetEditText(int32_t Row, int Col) override;
    TKeyAction KeyPress(QLineEdit& Editor, const QKeyEvent& Key) override;
    void ExitCell(int32_t Row, int Col, const std::string& Text) override;
    void EditDiscarded() override;

private:
    TCellEditRules& Rules;
    TCellHistory& History;
    const TMemoryTable Table;
};
