/*
 * Builds the commands of a main window and the tool bar that shows them. MakeToolAction puts
 * object name, text and tooltip on an action, and AddMainToolBar copies them onto the button once.
 * An action must therefore be complete, its menu included, before it goes to the bar.
 */
#include "common/qt/ToolActions.h"

#include "common/qt/ProgramImages.h"
#include "common/qt/QtText.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

QAction* MakeToolAction(
    QWidget* Owner, const char* Name, const char* Caption, const char* Hint, const char* Image, const QKeySequence& Key)
{
    auto* action = new QAction(ImageIcon(Image), QTr(Caption), Owner);
    action->setObjectName(Name);
    QString hint = QTr(Hint);
    if (!Key.isEmpty()) {
        // With an empty Key the action gets no shortcut and the hint no parentheses.
        action->setShortcut(Key);
        hint += " (" + Key.toString(QKeySequence::NativeText) + ")";
    }
    action->setToolTip(hint);
    action->setStatusTip(hint);
    return action;
}

QToolBar* AddMainToolBar(QMainWindow& Window, std::initializer_list<QAction*> Actions)
{
    auto* toolBar = Window.addToolBar(QTr("Tools"));
    toolBar->setObjectName("ToolBar");
    toolBar->setMovable(false);
    toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (QAction* action : Actions) {
        if (!action) {
            toolBar->addSeparator();
            continue;
        }
        toolBar->addAction(action);
        // The bar creates the button itself, so it can be fetched only after addAction. An action
        // shown by some other widget fails the cast and keeps that widget as it is.
        auto* button = qobject_cast<QToolButton*>(toolBar->widgetForAction(action));
        if (!button)
            continue;
        button->setObjectName(action->objectName() + "Btn");
        button->setAccessibleName(action->text());
        button->setAccessibleDescription(action->toolTip());
        // In this mode a click on the button still triggers the action, and only the arrow opens
        // the menu.
        if (action->menu())
            button->setPopupMode(QToolButton::MenuButtonPopup);
    }
    return toolBar;
}

TProjectActions MakeProjectActions(QWidget* Owner, const std::array<const char*, 4>& Captions)
{
    TProjectActions actions {};
    actions.Open
        = MakeToolAction(Owner, "OpenMenu", Captions[0], N_("Open project"), "regsim-open", Qt::CTRL | Qt::Key_O);
    actions.Close
        = MakeToolAction(Owner, "CloseMenu", Captions[1], N_("Close project"), "regsim-close", Qt::CTRL | Qt::Key_W);
    actions.Save
        = MakeToolAction(Owner, "SaveMenu", Captions[2], N_("Save project"), "regsim-save", Qt::CTRL | Qt::Key_S);
    actions.New = MakeToolAction(Owner, "NewMenu", Captions[3], N_("New project"), "regsim-new", Qt::CTRL | Qt::Key_N);
    // setMenu does not take ownership, so Owner as parent is what deletes the menu.
    actions.MRUMenu = new QMenu(Owner);
    actions.MRUMenu->setObjectName("MRUMenu");
    actions.Open->setMenu(actions.MRUMenu);
    return actions;
}
