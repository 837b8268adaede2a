#include "support/TempFolder.h"

#include "common/base/Translation.h"
#include "common/qt/ComSetupDialog.h"
#include "common/qt/QtMainThread.h"
#include "common/runtime/EventLog.h"
#include "emulator/gui/ConfigFrm.h"
#include "emulator/gui/ScriptFrm.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// Every caption and hint of Dialog, with the window title.
QStringList Texts(const QWidget& Dialog)
{
    QStringList texts { Dialog.windowTitle() };
    for (const QWidget* widget : Dialog.findChildren<QWidget*>()) {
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

void UseLanguage(const char* Language)
{
    setenv("LANGUAGE", Language, 1);
    setenv("LC_ALL", "C.UTF-8", 1); // the C locale would ignore LANGUAGE
    SetupTranslationFrom("regsim", REGSIM_LOCALE_DIR);
}

// Texts that read the same in German.
const QStringList SameInGerman { "Port", "OK", "Ok" };

} // namespace

TEST(DialogTranslation, EveryCaptionAndHintHasItsGermanText)
{
    TEmulatorSettings settings;
    TSlaveMemory memory;
    TComSettings comSettings;
    TQtMainThread mainThread;
    TEventLog log("start");
    TScriptHost host(memory, log, mainThread, [] { return false; });
    std::string scriptText;
    TTempFolder folder;
    const std::function<std::unique_ptr<QWidget>()> dialogs[] = {
        [&] { return std::make_unique<TConfigFrm>(settings, memory, comSettings); },
        [&] { return std::make_unique<TComSetupFrm>(comSettings, std::vector<std::string> {}); },
        [&] { return std::make_unique<TScriptFrm>(host, scriptText, settings, folder / "Regsim.ini"); },
    };
    for (const auto& create : dialogs) {
        UseLanguage("en");
        const QStringList english = Texts(*create());
        UseLanguage("de");
        const QStringList german = Texts(*create());
        ASSERT_EQ(german.size(), english.size());
        EXPECT_FALSE(english.isEmpty());
        for (qsizetype i = 0; i < english.size(); ++i)
            EXPECT_TRUE(german[i] != english[i] || SameInGerman.contains(english[i])) << english[i].toStdString();
    }
    unsetenv("LANGUAGE");
    unsetenv("LC_ALL");
    SetupTranslationFrom("regsim", REGSIM_LOCALE_DIR);
}
