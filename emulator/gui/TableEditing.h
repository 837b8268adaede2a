#pragma once
// The two tables' rules for their in-place editors (the grids' GetEditText, KeyPress and
// ExitCell handlers).
#include "emulator/core/memory/SlaveMemory.h"
#include "emulator/gui/GridDelegate.h"

/// The register table: per-column key filter; Enter commits, then the editor closes and
/// the commit on leaving runs again with no editor open, which rewrites the whole row.
class TRegisterEditing : public TGridEditing {
public:
    explicit TRegisterEditing(TSlaveMemory& Memory);
    void GetEditText(int32_t Row, int Col) override;
    TKeyAction KeyPress(QLineEdit& Editor, const QKeyEvent& Key) override;
    void ExitCell(const std::string& Text) override;
    void EditDiscarded() override;

private:
    TSlaveMemory& Memory;
};

/// The bit table: its "Binary" cell keeps one character, Enter commits and leaves the
/// editor open; only "0" and "1" can be typed.
class TBitEditing : public TGridEditing {
public:
    explicit TBitEditing(TSlaveMemory& Memory);
    void GetEditText(int32_t Row, int Col) override;
    TKeyAction KeyPress(QLineEdit& Editor, const QKeyEvent& Key) override;
    void ExitCell(const std::string& Text) override;
    void EditDiscarded() override { }

    /// The cell whose editor was opened last (1-based row).
    int32_t EditRow() const { return Row; }
    int EditCol() const { return Col; }

private:
    TSlaveMemory& Memory;
    int32_t Row = 0;
    int Col = 0;
};
