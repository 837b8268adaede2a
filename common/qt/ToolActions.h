#pragma once
// Tool-bar commands of the main windows: an action per command whose caption and hint are
// also what screen readers and tests find on its button, and whose image is one of ours.
class QAction;
class QToolBar;
class QWidget;

/// An action named Name, with Caption as its text, Hint as its tooltip and the image Image
/// of data/icons ("regsim-run" for regsim-run.svg) as its icon, owned by Owner.
QAction* MakeToolAction(QWidget* Owner, const char* Name, const char* Caption, const char* Hint, const char* Image);

/// Names each button of ToolBar after its action ("OpenMenuBtn") and gives it the action's
/// text and hint as accessible name and description.
void NameToolButtons(QToolBar* ToolBar);
