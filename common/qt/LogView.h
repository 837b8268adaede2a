#pragma once
// The event log's view `LogMemo`: read-only, no caret, newest line at the bottom, with
// the pop-up menu: the "View request" toggle, then "Copy", "Select all", "Clear" and
// "Save as…" for taking the lines elsewhere.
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
    /// "Clear": empties the log.
    void ClearMenuClick();
    /// "Save as…": writes the lines into a text file the user names.
    void SaveLogMenuClick();

private:
    QAction* AddAction(const char* Name, const char* Text, const QKeySequence& Keys);

    TEventLog& EventLog;
    QMenu* PopupMenu;
    QAction* ViewRequestAction;
};
