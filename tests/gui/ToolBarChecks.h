#pragma once
// Whether a tool bar shows every command within the window, none behind its "»" overflow.
#include "WidgetTexts.h"
#include "common/files/RecentList.h"
#include "common/qt/QtMainThread.h"
#include "support/TempFolder.h"

#include <QAction>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>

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

/// Shows a TFrm (a main window, made as its program makes it, over the recent list of
/// Program) in English and in German (catalogue Domain), expects it at Size, its default,
/// and every command of its tool bar shown; then takes the language from the environment
/// again.
template <class TFrm> void ExpectToolBarFitsInBothLanguages(const char* Domain, const char* Program, QSize Size)
{
    TTempFolder folder;
    TQtMainThread mainThread;
    TRecentList recent(Program, folder.Path());
    for (const char* language : { "en", "de" }) {
        UseLanguage(Domain, language);
        TFrm frm(mainThread, recent, QUrl());
        frm.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frm));
        EXPECT_EQ(frm.size(), Size) << language;
        ExpectEveryCommandShown(*frm.template findChild<QToolBar*>("ToolBar"), language);
        frm.close();
    }
    unsetenv("LANGUAGE");
    unsetenv("LC_ALL");
    SetupTranslationFrom(Domain, REGSIM_LOCALE_DIR);
}
