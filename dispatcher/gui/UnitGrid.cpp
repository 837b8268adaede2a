/*
 * Cells are edited through a delegate that builds an editor for the current cell, fills it from
 * the model's edit value and writes it back through setData. The delegate remembers the editor it
 * made last, which lets the grid commit and close it on request. A key that leaves a cell commits
 * first and closes second, since closing gives the editor up. Moves to another row go back to the
 * grid as a queued signal, and making the new cell current opens the next editor.
 */
#include "dispatcher/gui/UnitGrid.h"

#include "common/qt/QtText.h"
#include "common/qt/SpinField.h"
#include "dispatcher/core/UnitTable.h"

#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

namespace {

constexpr int MinUnit = 1;
constexpr int MaxUnit = 255;

// The emulator project chooser, starting in the working folder; empty when cancelled.
QString ChooseEmulatorProject(QWidget* Parent)
{
    QFileDialog dialog(Parent, QTr("Emulator project"), ".", QTr("Emulator project (*.RSIM)") + ";;" + QTr("All (*)"));
    dialog.setObjectName("ConfigOpenDialog");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // exec runs its own event loop, so other events are handled while the dialog is open and the
    // caller's widgets may be gone when it returns.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

} // namespace

TConfigEdit::TConfigEdit(QWidget* Parent)
    : QWidget(Parent)
    , Text(new QLineEdit(this))
    , Button(new QToolButton(this))
{
    setObjectName("ConfigEdit");
    Text->setObjectName("ConfigEditText");
    Text->setFrame(false);
    Button->setObjectName("ConfigEditButton");
    Button->setText("...");
    Button->setAccessibleName(QTr("Choose emulator project"));
    Button->setToolTip(QTr("Choose emulator project"));
    // Without a focus policy a click on the button leaves the keyboard focus in the text box.
    Button->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Text, 1);
    layout->addWidget(Button);
    // The view gives the focus to the editor as a whole; the proxy passes it on to the text box,
    // so typing goes straight into the path.
    setFocusProxy(Text);
    // A plain child widget is transparent, and the cell's painted text would show through behind
    // the editor.
    setAutoFillBackground(true);
}

QWidget* TUnitGridDelegate::createEditor(QWidget* Parent, const QStyleOptionViewItem&, const QModelIndex& Index) const
{
    if (Index.column() == UnitCol) {
        auto* unitEdit = new TSpinField(MinUnit, MaxUnit, Parent);
        unitEdit->setObjectName("UnitEdit");
        unitEdit->setFrame(false);
        unitEdit->setAccessibleName(QTr("Unit"));
        // The view owns the editor; this pointer only tracks it and turns null by itself when the
        // widget is deleted.
        Editor = unitEdit;
    } else {
        // Editors are made in a const step, yet the delegate itself handles their input.
        auto* self = const_cast<TUnitGridDelegate*>(this);
        auto* configEdit = new TConfigEdit(Parent);
        configEdit->Text->setAccessibleName(QTr("Configuration file"));
        connect(configEdit->Button, &QToolButton::clicked, self,
            [self, configEdit] { self->ConfigEditButtonClick(configEdit); });
        // The view installs the delegate as filter on the editor it gets, here the outer widget,
        // but the keys arrive at the inner text box, which therefore needs the filter too.
        configEdit->Text->installEventFilter(self);
        Editor = configEdit;
    }
    return Editor;
}

void TUnitGridDelegate::setEditorData(QWidget* Editor, const QModelIndex& Index) const
{
    const QVariant value = Index.data(Qt::EditRole);
    if (auto* unitEdit = qobject_cast<TSpinField*>(Editor)) {
        // An empty unit shows as an empty box, not as the lowest unit.
        if (value.isValid())
            unitEdit->setValue(value.toInt());
        else
            unitEdit->clear();
    } else if (auto* configEdit = qobject_cast<TConfigEdit*>(Editor)) {
        // The view calls this again after each dataChanged for the cell, and setText would move
        // the cursor to the end even for the same text.
        if (configEdit->Text->text() != value.toString())
            configEdit->Text->setText(value.toString());
    }
}

void TUnitGridDelegate::setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const
{
    if (auto* unitEdit = qobject_cast<TSpinField*>(Editor)) {
        // An emptied box is tested before its value is read, because value() yields a number even
        // then; the invalid variant tells the model to clear the unit.
        if (unitEdit->text().trimmed().isEmpty()) {
            Model->setData(Index, QVariant());
            return;
        }
        // A value beyond the limits becomes the nearer limit.
        unitEdit->interpretText();
        Model->setData(Index, unitEdit->value());
    } else if (auto* configEdit = qobject_cast<TConfigEdit*>(Editor)) {
        Model->setData(Index, configEdit->Text->text());
    }
}

void TUnitGridDelegate::destroyEditor(QWidget* Editor, const QModelIndex& Index) const
{
    // The base class deletes the widget later, not now, so the pointer must be cleared here or
    // OpenEditor would still return a closed editor. The comparison spares a newer editor that is
    // already remembered.
    if (this->Editor == Editor)
        this->Editor = nullptr;
    QStyledItemDelegate::destroyEditor(Editor, Index);
}

bool TUnitGridDelegate::eventFilter(QObject* Watched, QEvent* Event)
{
    // Events other than key presses get key 0, which matches none of the tests below.
    const int key = Event->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(Event)->key() : 0;
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // The path's text box: the cell is left by Tab and Enter as from any other editor, and
    // it keeps its editor while the project chooser has the focus.
    if (auto* text = qobject_cast<QLineEdit*>(Watched); text && qobject_cast<TConfigEdit*>(text->parentWidget())) {
        QWidget* editor = text->parentWidget();
        // Returning here also keeps the text box's focus loss from the base filter, which would
        // commit and close the editor.
        if (key != Qt::Key_Tab && key != Qt::Key_Backtab && !enter)
            return false;
        emit commitData(editor);
        emit closeEditor(editor, key == Qt::Key_Backtab ? EditPreviousItem : EditNextItem);
        return true;
    }
    // Up and Down would otherwise step the number in the box. Instead Down in row 3 commits,
    // closes and sends +1, which takes the grid to row 4.
    if (auto* unitEdit = qobject_cast<TSpinField*>(Watched); unitEdit && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        emit commitData(unitEdit);
        emit closeEditor(unitEdit, NoHint);
        emit LeaveRow(key == Qt::Key_Up ? -1 : 1);
        return true;
    } else if (unitEdit && enter) {
        emit commitData(unitEdit);
        emit closeEditor(unitEdit, EditNextItem);
        return true;
    }
    // Tab and Escape in the unit box are left to the base filter, which commits or reverts and
    // closes.
    return QStyledItemDelegate::eventFilter(Watched, Event);
}

void TUnitGridDelegate::ConfigEditButtonClick(TConfigEdit* Editor)
{
    // The chooser's event loop can outlive the cell's editor, so the editor is watched and tested
    // again before it is touched.
    const QPointer<TConfigEdit> editor(Editor);
    const QString path = ChooseEmulatorProject(Editor->window());
    if (path.isEmpty() || !editor)
        return;
    editor->Text->setText(QText(CutConfigFile(path.toStdString())));
    // The chosen path is written to the table at once while the editor stays open; the text must
    // be set first because setModelData reads it from there.
    emit commitData(editor);
    editor->Text->setFocus();
}

TUnitGrid::TUnitGrid(QWidget* Parent)
    : QTableView(Parent)
    , Delegate(new TUnitGridDelegate(this))
{
    setObjectName("CsvDBGrid");
    setItemDelegate(Delegate);
    // These triggers include the change of the current cell, which is what keeps the grid editing
    // as the cursor moves.
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(true);
    setSortingEnabled(false);
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(UnitCol, Qt::AscendingOrder);
    // The signal is sent from inside the editor's key event. Queuing delays the move until that
    // event is finished, and Step is added to the row that is current by then.
    connect(
        Delegate, &TUnitGridDelegate::LeaveRow, this, [this](int Step) { GoToRow(currentIndex().row() + Step); },
        Qt::QueuedConnection);
}

void TUnitGrid::CommitEdit()
{
    if (QWidget* editor = Delegate->OpenEditor()) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void TUnitGrid::GoToRow(int Row)
{
    GoToCell(Row, currentIndex().isValid() ? currentIndex().column() : static_cast<int>(UnitCol));
}

void TUnitGrid::GoToCell(int Row, int Column)
{
    // Rows outside the table are ignored, so Up in row 0 asks for row -1 and moves nowhere, as
    // does Down in the last row.
    if (!model() || Row < 0 || Row >= model()->rowCount())
        return;
    const QModelIndex index = model()->index(Row, Column);
    setFocus();
    setCurrentIndex(index);
    // Making a cell current opens its editor, unless it was current already.
    if (state() != EditingState)
        edit(index);
}
