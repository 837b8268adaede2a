#pragma once
// The event log's view `LogMemo`: read-only, no caret, newest line at the bottom, with
// the pop-up menu whose one entry is the "View request" toggle.
#include "common/runtime/EventLog.h"

#include <QPlainTextEdit>

class QAction;
class QMenu;

class TLogView : public QPlainTextEdit {
    Q_OBJECT
public:
    /// Shows EventLog and follows every change of it; the log must outlive the view.
    explicit TLogView(TEventLog& EventLog, QWidget* Parent = nullptr);
    ~TLogView() override;

    /// The pop-up menu `LogPopupMenu`.
    QMenu* LogPopupMenu() const { return PopupMenu; }
    /// Its entry `ViewRequestMenu`.
    QAction* ViewRequestMenu() const { return ViewRequestAction; }

public slots:
    /// Shows the log's lines as they are now and scrolls to the last one.
    void Refresh();
    /// Flips "View request".
    void ViewRequestMenuClick();

private:
    TEventLog& EventLog;
    QMenu* PopupMenu;
    QAction* ViewRequestAction;
};
