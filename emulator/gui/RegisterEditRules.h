#pragma once
// The register table's rules for its in-place editor (the grid's GetEditText, KeyPress and
// ExitCell handlers).
#include "emulator/core/memory/SlaveMemory.h"
#include "emulator/gui/CellEditRules.h"

/// The register table: per-column key filter; Enter commits, then the editor closes and
/// the commit on leaving runs again with no editor open, which rewrites the whole row.
class TRegisterEditRules : public TCellEditRules {
public:
    explicit TRegisterEditRules(TSlaveMemory& Memory);
    void GetEditText(int32_t Row, int Col) override;
    TKeyAction KeyPress(QLineEdit& Editor, const QKeyEvent& Key) override;
    void ExitCell(int32_t Row, int Col, const std::string& Text) override;
    void EditDiscarded() override;

private:
    TSlaveMemory& Memory;
};
