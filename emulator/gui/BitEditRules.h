#pragma once
// The bit table's rules for its in-place editor (the grid's GetEditText, KeyPress and
// ExitCell handlers).
#include "emulator/core/memory/SlaveMemory.h"
#include "emulator/gui/CellEditRules.h"

/// The bit table: its "Binary" cell keeps one character, Enter commits and leaves the
/// editor open; only "0" and "1" can be typed.
class TBitEditRules : public TCellEditRules {
public:
    explicit TBitEditRules(TSlaveMemory& Memory);
    void GetEditText(int32_t Row, int Col) override;
    TKeyAction KeyPress(QLineEdit& Editor, const QKeyEvent& Key) override;
    void ExitCell(int32_t Row, int Col, const std::string& Text) override;
    void EditDiscarded() override { }

private:
    TSlaveMemory& Memory;
    /// The cell whose editor was opened last (1-based row).
    int32_t Row = 0;
    int Col = 0;
};
