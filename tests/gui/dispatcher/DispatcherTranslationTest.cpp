/*
 * Builds the main window and three dialogs of the dispatcher once in English and once in German,
 * and compares their texts pair by pair. A text that reads the same in both counts as untranslated
 * unless it is listed as an exception or starts with the product's name. The language is taken
 * from the environment, which is put back at the end.
 */
#include "WidgetTexts.h"
#include "support/TempFolder.h"

#include "common/qt/ComSetupDialog.h"
#include "common/qt/QtMainThread.h"
#include "common/qt/SecurityDialog.h"
#include "dispatcher/gui/ConfigFrm.h"
#include "dispatcher/gui/MainFrm.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Texts that read the same in German: the product's name, the logo's hint, the
// navigator's glyphs.
const QStringList SameInGerman { "OK", "Ok", "www", "+", "-", "\u2713", "Port" };

TEST(DispatcherTranslation, EveryCaptionAndHintOfTheWindowAndItsDialogsHasItsGermanText)
{
    TTempFolder folder;
    TQtMainThread mainThread;
    TRecentList recent("Regrelay", folder.Path());
    TDispatcherSettings settings;
    TComSettings comSettings;
    // Factories, since a window takes its texts while it is built and must be made anew after the
    // language changes.
    const std::function<std::unique_ptr<QWidget>()> windows[] = {
        [&] { return std::make_unique<TMainFrm>(mainThread, recent, QUrl()); },
        [&] { return std::make_unique<TConfigFrm>(settings, comSettings); },
        [&] { return std::make_unique<TComSetupFrm>(comSettings, std::vector<std::string> {}); },
        [&] { return std::make_unique<TSecurityFrm>(settings.Security, [](const auto&) {}); },
    };
    for (const auto& create : windows) {
        UseLanguage("regrelay", "en");
        const QStringList english = WidgetTexts(*create());
        UseLanguage("regrelay", "de");
        const QStringList german = WidgetTexts(*create());
        // The texts are paired by position, so unequal counts would compare unrelated ones.
        ASSERT_EQ(german.size(), english.size());
        EXPECT_FALSE(english.isEmpty());
        for (qsizetype i = 0; i < english.size(); ++i)
            EXPECT_TRUE(
                german[i] != english[i] || SameInGerman.contains(english[i]) || english[i].startsWith("Regrelay"))
                << english[i].toStdString();
    }
    unsetenv("LANGUAGE");
    unsetenv("LC_ALL");
    SetupTranslationFrom("regrelay", REGSIM_LOCALE_DIR);
}

} // namespace
