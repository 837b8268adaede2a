/*
 * Mirrors an event log in a read-only text box with a pop-up menu. The log's OnChanged callback
 * runs Refresh, which rebuilds the whole text from the log's lines. The menu's own slots work on
 * the log and not on the text, so what they change reaches the screen through that callback. Since
 * OnChanged is assigned and later set to null, a log can feed one view at a time.
 */
#include "common/qt/LogView.h"

#include "common/files/TextFile.h"
#include "common/qt/ErrorReport.h"
#include "common/qt/QtText.h"

#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <QScrollBar>

TLogView::TLogView(TEventLog& EventLog, QWidget* Parent)
    : QPlainTextEdit(Parent)
    , EventLog(EventLog)
    , PopupMenu(new QMenu(this))
    , ViewRequestAction(new QAction(QTr("View request"), this))
{
    setObjectName("LogMemo");
    setAccessibleName(QTr("Event log"));
    setReadOnly(true);
    // Selectable with the mouse and the keyboard for copying, but without a caret.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setCursorWidth(0);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Qt drops blocks from the top beyond this limit, so the newest lines stay.
    setMaximumBlockCount(static_cast<int>(TEventLog::MaxLines));
    PopupMenu->setObjectName("LogPopupMenu");
    ViewRequestAction->setObjectName("ViewRequestMenu");
    ViewRequestAction->setCheckable(true);
    // The state is set before connecting; setChecked would not emit triggered anyway, so loading
    // it writes nothing back to the log.
    ViewRequestAction->setChecked(EventLog.ViewRequest());
    PopupMenu->addAction(ViewRequestAction);
    connect(ViewRequestAction, &QAction::triggered, this, &TLogView::ViewRequestMenuClick);
    PopupMenu->addSeparator();
    QAction* copy = AddAction("CopyLogMenu", "Copy", QKeySequence::Copy);
    connect(copy, &QAction::triggered, this, &QPlainTextEdit::copy);
    connect(this, &QPlainTextEdit::copyAvailable, copy, &QAction::setEnabled);
    // copyAvailable is emitted only when a selection appears or vanishes, so the initial state has
    // to be set by hand.
    copy->setEnabled(false);
    connect(AddAction("SelectAllLogMenu", "Select all", QKeySequence::SelectAll), &QAction::triggered, this,
        &QPlainTextEdit::selectAll);
    connect(AddAction("ClearLogMenu", "Clear", {}), &QAction::triggered, this, &TLogView::ClearMenuClick);
    connect(AddAction("SaveLogMenu", "Save as…", {}), &QAction::triggered, this, &TLogView::SaveLogMenuClick);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in viewport coordinates, hence the mapping through viewport().
    connect(this, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& At) { PopupMenu->popup(viewport()->mapToGlobal(At)); });
    // The callback holds this, so the destructor has to remove it from the log, which outlives the
    // view.
    EventLog.OnChanged = [this] { Refresh(); };
    Refresh();
}

TLogView::~TLogView()
{
    EventLog.OnChanged = nullptr;
}

QAction* TLogView::AddAction(const char* Name, const char* Text, const QKeySequence& Keys)
{
    auto* action = new QAction(QTr(Text), this);
    action->setObjectName(Name);
    if (!Keys.isEmpty()) {
        action->setShortcut(Keys);
        // The keys work while the log has the focus, not in the tables beside it.
        action->setShortcutContext(Qt::WidgetShortcut);
        // A widget shortcut fires only for a widget that owns the action; being in the pop-up menu
        // alone would not make the keys work in the log.
        addAction(action);
    }
    PopupMenu->addAction(action);
    return action;
}

void TLogView::Refresh()
{
    QStringList lines;
    for (const auto& line : EventLog.Lines())
        lines.append(QText(line));
    // Replacing the text drops any selection and returns to the top, so the scroll bar is moved to
    // the end afterwards.
    setPlainText(lines.join('\n'));
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TLogView::ViewRequestMenuClick()
{
    // The action has flipped its check mark before triggered arrives, so isChecked is already the
    // new state.
    EventLog.SetViewRequest(ViewRequestAction->isChecked());
}

void TLogView::ClearMenuClick()
{
    EventLog.Clear();
}

void TLogView::SaveLogMenuClick()
{
    QFileDialog dialog(this, QTr("Save log"), ".", QTr("Text files (*.txt)"));
    dialog.setObjectName("SaveLogDialog");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without a suffix gets one: "monday" becomes "monday.txt".
    dialog.setDefaultSuffix("txt");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const std::string path = dialog.selectedFiles().front().toStdString();
    // Copied after the dialog closes, so lines logged while it was open are included.
    const std::vector<std::string> lines(EventLog.Lines().begin(), EventLog.Lines().end());
    Guarded([&] { WriteTextLines(path, lines); });
}
