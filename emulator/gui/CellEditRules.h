#pragma once
// A table's rules for its in-place editor: what opening an editor on a cell does, which
// key presses the editor takes, and how the closing editor's text is committed. The
// delegate asks them (TCellEditDelegate), the model commits through them (setData).
#include <cstdint>
#include <string>

class QKeyEvent;
class QLineEdit;

/// What a key press does to the open editor.
enum class TKeyAction {
    Pass, ///< the editor takes the key
    Drop, ///< the key is refused
    Close, ///< the editor closes (and commits on leaving)
};

/// Row is 1-based, Col the table's column.
class TCellEditRules {
public:
    virtual ~TCellEditRules() = default;
    /// An editor opened on the cell.
    virtual void GetEditText(int32_t Row, int Col) = 0;
    /// A key press while editing; may change the editor's text.
    virtual TKeyAction KeyPress(QLineEdit& Editor, const QKeyEvent& Key) = 0;
    /// The editor on the cell closes with Text: commit it. Throws what the commit throws.
    virtual void ExitCell(int32_t Row, int Col, const std::string& Text) = 0;
    /// The editor closes without a commit (Escape).
    virtual void EditDiscarded() = 0;
};
