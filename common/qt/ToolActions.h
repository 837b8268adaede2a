#pragma once
// Tool-bar commands of the main windows: an action per command whose caption and hint are
// also what screen readers and tests find on its button, and whose image is one of ours.
// The bar shows images only, so that every command fits the window at its smallest in
// every language; the hint names the command's key.
#include <QAction>
#include <QKeySequence>

#include <array>
#include <initializer_list>

class QMainWindow;
class QMenu;
class QToolBar;
class QWidget;

/// An action named Name, with Caption as its text, Hint as its tooltip and the image Image
/// of data/icons ("regsim-run" for regsim-run.svg) as its icon, owned by Owner. Key, when
/// given, triggers it anywhere in Owner's window and follows the hint: "Open project (Ctrl+O)".
QAction* MakeToolAction(QWidget* Owner, const char* Name, const char* Caption, const char* Hint, const char* Image,
    const QKeySequence& Key);

/// The main window's tool bar "ToolBar", fixed at the top, images only: Actions in order,
/// nullptr standing for a separator. Each button is named after its action ("OpenMenuBtn")
/// and given the action's text and tooltip as accessible name and description; an action
/// with a menu gets a button with a drop-down arrow.
QToolBar* AddMainToolBar(QMainWindow& Window, std::initializer_list<QAction*> Actions);

/// The project commands both windows begin their tool bar with.
struct TProjectActions {
    QAction* Open; ///< "OpenMenu", Ctrl+O, its drop-down the recent projects
    QMenu* MRUMenu; ///< "MRUMenu"
    QAction* Close; ///< "CloseMenu", Ctrl+W
    QAction* Save; ///< "SaveMenu", Ctrl+S
    QAction* New; ///< "NewMenu", Ctrl+N
};

/// Open, Close, Save and New with the hints "Open project" ... "New project" and Captions
/// in that order, owned by Owner.
TProjectActions MakeProjectActions(QWidget* Owner, const std::array<const char*, 4>& Captions);

/// Connects the project commands to the window's handlers of the same names.
template <class TWindow> void ConnectProjectActions(const TProjectActions& Actions, TWindow* Window)
{
    QObject::connect(Actions.Open, &QAction::triggered, Window, &TWindow::OpenMenuClick);
    QObject::connect(Actions.Close, &QAction::triggered, Window, &TWindow::CloseMenuClick);
    QObject::connect(Actions.Save, &QAction::triggered, Window, &TWindow::SaveMenuClick);
    QObject::connect(Actions.New, &QAction::triggered, Window, &TWindow::NewMenuClick);
}
