/*
 * Mirrors the event log into a text widget by rebuilding the whole text on each change, so the
 * widget holds no lines that could differ from the log's. The constructor takes the log's one
 * OnChanged slot and the destructor empties it, so a later change cannot call into a destroyed
 * view. A second view on the same log would take over that slot.
 */
#include "common/qt/LogView.h"

#include "common/qt/QtText.h"

#include <QAction>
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
    // Selectable with the mouse for copying, but without a caret.
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The log itself stays below this limit, but a line containing line breaks takes several
    // blocks and can still reach it.
    setMaximumBlockCount(static_cast<int>(TEventLog::MaxLines));
    PopupMenu->setObjectName("LogPopupMenu");
    ViewRequestAction->setObjectName("ViewRequestMenu");
    ViewRequestAction->setCheckable(true);
    ViewRequestAction->setChecked(EventLog.ViewRequest());
    PopupMenu->addAction(ViewRequestAction);
    connect(ViewRequestAction, &QAction::triggered, this, &TLogView::ViewRequestMenuClick);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& At) { PopupMenu->popup(viewport()->mapToGlobal(At)); });
    EventLog.OnChanged = [this] { Refresh(); };
    Refresh();
}

TLogView::~TLogView()
{
    EventLog.OnChanged = nullptr;
}

void TLogView::Refresh()
{
    QStringList lines;
    for (const auto& line : EventLog.Lines())
        lines.append(QText(line));
    setPlainText(lines.join('\n'));
    // Replacing the text loses the scroll position, so the newest line is brought back into view
    // here.
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TLogView::ViewRequestMenuClick()
{
    // Qt flips the check mark before it emits triggered, so isChecked already gives the new state.
    EventLog.SetViewRequest(ViewRequestAction->isChecked());
}
