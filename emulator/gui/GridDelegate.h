#pragma once
// The in-place editor of a memory table and the table's rules for it.
//
// The editor is a line edit that a table's TGridEditing drives: it is told when an editor
// opens on a cell (GetEditText), sees every key press first (KeyPress), and commits when
// the editor closes (ExitCell) because the focus moved or Enter closed it. The editor's
// text is set once, when it opens: rows refreshed while it is open (a master or the
// script writing) never overwrite what is being typed.
#include <QStyledItemDelegate>

class QKeyEvent;
class QLineEdit;

/// What a key press does to the open editor.
enum class TKeyAction {
    Pass, ///< the editor takes the key
    Drop, ///< the key is refused
    Close, ///< the editor closes (and commits on leaving)
};

/// A table's rules for its in-place editor; Row is 1-based, Col the table's column.
class TGridEditing {
public:
    virtual ~TGridEditing() = default;
    /// An editor opened on the cell.
    virtual void GetEditText(int32_t Row, int Col) = 0;
    /// A key press while editing; may change the editor's text.
    virtual TKeyAction KeyPress(QLineEdit& Editor, const QKeyEvent& Key) = 0;
    /// The editor closes with Text: commit it. Throws what the commit throws.
    virtual void ExitCell(const std::string& Text) = 0;
    /// The editor closes without a commit (Escape).
    virtual void EditDiscarded() = 0;
};

class TGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TGridDelegate(TGridEditing& Editing, QObject* Parent = nullptr);

    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    void setEditorData(QWidget* Editor, const QModelIndex& Index) const override;
    void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override;
    void destroyEditor(QWidget* Editor, const QModelIndex& Index) const override;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TGridEditing& Editing;
};

/// The character a key press types, or 0 for keys that type none (navigation, Delete)
/// and for shortcuts, which count as refused characters where a column filters.
char32_t TypedCharacter(const QKeyEvent& Key);
/// True for Enter and Return.
bool IsEnterKey(const QKeyEvent& Key);
/// True for the key presses a filtering column refuses outright (shortcuts like Ctrl+V).
bool IsShortcut(const QKeyEvent& Key);
