#pragma once
// Tool-bar commands of the main windows: an action per command whose caption and hint are
// also what screen readers and tests find on its button.
#include <QStyle>

class QAction;
class QToolBar;
class QWidget;

/// An action named Name, with Caption as its text and Hint as its tooltip, owned by Owner.
QAction* MakeToolAction(
    QWidget* Owner, const char* Name, const char* Caption, const char* Hint, QStyle::StandardPixmap Icon);

/// Names each button of ToolBar after its action ("OpenMenuBtn") and gives it the action's
/// text and hint as accessible name and description.
void NameToolButtons(QToolBar* ToolBar);
