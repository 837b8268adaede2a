/*
 * Opens a line edit over a table cell and sees that its text is committed once or dropped. Each
 * editor carries its own state as dynamic properties, so the const overrides need no members for
 * it. Key presses go through the event filter to TCellEditRules, and destroyEditor settles an edit
 * that is still neither committed nor discarded.
 */
#include "emulator/gui/CellEditDelegate.h"

#include "common/qt/ErrorReport.h"
#include "emulator/gui/EditorKeys.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace {
constexpr const char* FilledProperty = "regsimFilled";
constexpr const char* DiscardedProperty = "regsimDiscarded";
constexpr const char* CommittedProperty = "regsimCommitted";
}

TCellEditDelegate::TCellEditDelegate(TCellEditRules& Rules, QObject* Parent)
    : QStyledItemDelegate(Parent)
    , Rules(Rules)
{
}

QWidget* TCellEditDelegate::createEditor(QWidget* Parent, const QStyleOptionViewItem&, const QModelIndex& Index) const
{
    auto* editor = new QLineEdit(Parent);
    editor->setFrame(false);
    editor->setObjectName("InplaceEditor");
    // The rules count rows from 1 and the model index from 0, so index row 0 is passed as row 1.
    Rules.GetEditText(Index.row() + 1, Index.column());
    return editor;
}

void TCellEditDelegate::setEditorData(QWidget* Editor, const QModelIndex& Index) const
{
    // The view calls this again when the cell's data changes; only the first call may fill the
    // editor.
    if (Editor->property(FilledProperty).toBool())
        return;
    Editor->setProperty(FilledProperty, true);
    static_cast<QLineEdit*>(Editor)->setText(Index.data(Qt::EditRole).toString());
}

void TCellEditDelegate::setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const
{
    // The view asks for the text when the focus leaves as well as when the editor closes;
    // an editor commits once.
    if (Editor->property(CommittedProperty).toBool() || Editor->property(DiscardedProperty).toBool())
        return;
    // Marked before setData runs, since anything there that moves the focus could ask for the same
    // text again.
    Editor->setProperty(CommittedProperty, true);
    Model->setData(Index, static_cast<QLineEdit*>(Editor)->text(), Qt::EditRole);
}

void TCellEditDelegate::destroyEditor(QWidget* Editor, const QModelIndex& Index) const
{
    // Editors the view closes without asking for their text (Enter, a reset) commit here.
    const bool discarded = Editor->property(DiscardedProperty).toBool();
    const bool committed = Editor->property(CommittedProperty).toBool();
    // An index that became invalid leaves no cell to commit to, so the edit counts as discarded.
    if (discarded || (!committed && !Index.isValid()))
        Rules.EditDiscarded();
    else if (!committed)
        setModelData(Editor, const_cast<QAbstractItemModel*>(Index.model()), Index);
    QStyledItemDelegate::destroyEditor(Editor, Index);
}

bool TCellEditDelegate::eventFilter(QObject* Watched, QEvent* Event)
{
    auto* editor = qobject_cast<QLineEdit*>(Watched);
    if (!editor)
        return QStyledItemDelegate::eventFilter(Watched, Event);
    if (Event->type() == QEvent::KeyPress) {
        auto& key = static_cast<QKeyEvent&>(*Event);
        if (key.key() == Qt::Key_Escape) {
            // Only the mark is set here; the base class closes the editor, and setModelData and
            // destroyEditor then act on the mark.
            editor->setProperty(DiscardedProperty, true);
            return QStyledItemDelegate::eventFilter(Watched, Event);
        }
        if (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab)
            return QStyledItemDelegate::eventFilter(Watched, Event);
        TKeyAction action = TKeyAction::Drop;
        if (!Guarded([&] { action = Rules.KeyPress(*editor, key); }))
            return true;
        switch (action) {
        case TKeyAction::Pass:
            return false;
        case TKeyAction::Drop:
            return true;
        case TKeyAction::Close:
            // No commitData is emitted with this, so destroyEditor does the commit.
            emit closeEditor(editor, NoHint);
            return true;
        }
    }
    if (Event->type() == QEvent::FocusOut) {
        // The editor stays open while a dialog (an error report) or another application
        // has the focus; it closes when the focus moves within the window.
        const auto reason = static_cast<QFocusEvent*>(Event)->reason();
        // Returning false leaves the event to the line edit and skips the base class's commit and
        // close.
        if (QApplication::activeModalWidget() || reason == Qt::ActiveWindowFocusReason
            || reason == Qt::PopupFocusReason)
            return false;
    }
    return QStyledItemDelegate::eventFilter(Watched, Event);
}
