/*
 * Connects a table view's in-place line edit to the TGridEditing rules of that table. createEditor
 * announces the cell, eventFilter routes key presses, and destroyEditor ends the edit with either
 * ExitCell or EditDiscarded. The commit hangs on the editor's destruction, not on setModelData, so
 * the ways of closing share one path. Two dynamic properties on the editor carry its state between
 * these calls.
 */
#include "emulator/gui/GridDelegate.h"

#include "common/qt/ErrorReport.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <exception>

namespace {
constexpr const char* FilledProperty = "regsimFilled";
constexpr const char* DiscardedProperty = "regsimDiscarded";
}

char32_t TypedCharacter(const QKeyEvent& Key)
{
    const QString text = Key.text();
    if (text.isEmpty() || IsShortcut(Key))
        return 0;
    // Converting to UCS-4 reads a character outside the basic plane as one value, not as half a
    // surrogate pair.
    const char32_t c = text.toUcs4().value(0);
    // Some keys, such as Backspace and Escape, carry control characters as their text; they count
    // as typing nothing.
    return c < 0x20 || c == 0x7F ? 0 : c;
}

bool IsEnterKey(const QKeyEvent& Key)
{
    return Key.key() == Qt::Key_Return || Key.key() == Qt::Key_Enter;
}

bool IsShortcut(const QKeyEvent& Key)
{
    return (Key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
}

TGridDelegate::TGridDelegate(TGridEditing& Editing, QObject* Parent)
    : QStyledItemDelegate(Parent)
    , Editing(Editing)
{
}

QWidget* TGridDelegate::createEditor(QWidget* Parent, const QStyleOptionViewItem&, const QModelIndex& Index) const
{
    auto* editor = new QLineEdit(Parent);
    editor->setFrame(false);
    editor->setObjectName("InplaceEditor");
    // The model's rows start at 0 and the table's at 1, so model row 0 is announced as row 1.
    Editing.GetEditText(Index.row() + 1, Index.column());
    return editor;
}

void TGridDelegate::setEditorData(QWidget* Editor, const QModelIndex& Index) const
{
    // The view calls this again when the cell's data changes, so the first call leaves a mark and
    // later ones return here.
    if (Editor->property(FilledProperty).toBool())
        return;
    Editor->setProperty(FilledProperty, true);
    static_cast<QLineEdit*>(Editor)->setText(Index.data(Qt::EditRole).toString());
}

void TGridDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const
{
    // Commits are the table's own (ExitCell); the model is only read.
}

void TGridDelegate::destroyEditor(QWidget* Editor, const QModelIndex& Index) const
{
    if (Editor->property(DiscardedProperty).toBool()) {
        Editing.EditDiscarded();
    } else {
        try {
            // The text is read before the base class disposes of the editor below.
            Editing.ExitCell(static_cast<QLineEdit*>(Editor)->text().toStdString());
        } catch (const std::exception& e) {
            // Not from inside the view's editor bookkeeping: the report opens a dialog.
            QMetaObject::invokeMethod(
                const_cast<TGridDelegate*>(this), [message = std::string(e.what())] { ShowErrorReport(message); },
                Qt::QueuedConnection);
        }
    }
    QStyledItemDelegate::destroyEditor(Editor, Index);
}

bool TGridDelegate::eventFilter(QObject* Watched, QEvent* Event)
{
    auto* editor = qobject_cast<QLineEdit*>(Watched);
    if (!editor)
        return QStyledItemDelegate::eventFilter(Watched, Event);
    if (Event->type() == QEvent::KeyPress) {
        auto& key = static_cast<QKeyEvent&>(*Event);
        if (key.key() == Qt::Key_Escape) {
            // The base class closes the editor on Escape; the mark tells destroyEditor to skip the
            // commit.
            editor->setProperty(DiscardedProperty, true);
            return QStyledItemDelegate::eventFilter(Watched, Event);
        }
        // The base class closes the editor and moves to the neighbouring cell, so KeyPress does
        // not see these keys.
        if (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab)
            return QStyledItemDelegate::eventFilter(Watched, Event);
        TKeyAction action = TKeyAction::Drop;
        // When the guarded call fails, the key is swallowed and the editor stays open.
        if (!Guarded([&] { action = Editing.KeyPress(*editor, key); }))
            return true;
        switch (action) {
        case TKeyAction::Pass:
            // Returning false hands the key to the line edit and bypasses the base class, whose
            // own Enter handling would otherwise close the editor.
            return false;
        case TKeyAction::Drop:
            return true;
        case TKeyAction::Close:
            // No commitData is emitted: the view releases the editor on this signal, and
            // destroyEditor commits.
            emit closeEditor(editor, NoHint);
            return true;
        }
    }
    if (Event->type() == QEvent::FocusOut) {
        // The editor stays open while a dialog (an error report) or another application
        // has the focus; it closes when the focus moves within the window.
        const auto reason = static_cast<QFocusEvent*>(Event)->reason();
        if (QApplication::activeModalWidget() || reason == Qt::ActiveWindowFocusReason
            || reason == Qt::PopupFocusReason)
            return false;
    }
    return QStyledItemDelegate::eventFilter(Watched, Event);
}
