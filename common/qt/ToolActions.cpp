#include "common/qt/ToolActions.h"

#include "common/qt/ProgramImages.h"
#include "common/qt/QtText.h"

#include <QAction>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

QAction* MakeToolAction(QWidget* Owner, const char* Name, const char* Caption, const char* Hint, const char* Image)
{
    auto* action = new QAction(ImageIcon(Image), QTr(Caption), Owner);
    action->setObjectName(Name);
    action->setToolTip(QTr(Hint));
    action->setStatusTip(QTr(Hint));
    return action;
}

void NameToolButtons(QToolBar* ToolBar)
{
    for (QAction* action : ToolBar->actions())
        if (auto* button = qobject_cast<QToolButton*>(ToolBar->widgetForAction(action))) {
            button->setObjectName(action->objectName() + "Btn");
            button->setAccessibleName(action->text());
            button->setAccessibleDescription(action->toolTip());
        }
}
