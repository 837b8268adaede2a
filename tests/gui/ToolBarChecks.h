#pragma once
// Whether a tool bar shows every command within the window, none behind its "»" overflow.
#include <QAction>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>

/// Expects every button of ToolBar shown inside it and its overflow button hidden; Context
/// names the case in a failure.
inline void ExpectEveryCommandShown(const QToolBar& ToolBar, const std::string& Context)
{
    for (QAction* action : ToolBar.actions()) {
        if (action->isSeparator())
            continue;
        const QWidget* button = ToolBar.widgetForAction(action);
        ASSERT_NE(button, nullptr) << Context;
        EXPECT_TRUE(button->isVisible()) << Context << ": " << action->objectName().toStdString();
        EXPECT_LE(button->geometry().right(), ToolBar.contentsRect().right())
            << Context << ": " << action->objectName().toStdString();
    }
    const auto* overflow = ToolBar.findChild<QToolButton*>("qt_toolbar_ext_button");
    EXPECT_TRUE(!overflow || !overflow->isVisible()) << Context << ": a command is behind the overflow";
}
