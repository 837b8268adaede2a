#pragma once
// What a window shows in words, to compare it between languages.
#include "common/base/Translation.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>

#include <cstdlib>

/// Every caption and hint of Window (labels named for their data left out), with its title.
inline QStringList WidgetTexts(const QWidget& Window)
{
    QStringList texts { Window.windowTitle() };
    for (const QWidget* widget : Window.findChildren<QWidget*>()) {
        if (const auto* label = qobject_cast<const QLabel*>(widget); label && widget->objectName().isEmpty())
            texts << label->text();
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            texts << button->text();
        if (const auto* group = qobject_cast<const QGroupBox*>(widget))
            texts << group->title();
        texts << widget->toolTip();
    }
    texts.removeAll(QString());
    return texts;
}

/// Looks texts up in Domain's catalogue for Language from now on.
inline void UseLanguage(const char* Domain, const char* Language)
{
    setenv("LANGUAGE", Language, 1);
    setenv("LC_ALL", "C.UTF-8", 1); // the C locale would ignore LANGUAGE
    SetupTranslationFrom(Domain, REGSIM_LOCALE_DIR);
}
