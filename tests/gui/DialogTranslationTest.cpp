#include "WidgetTexts.h"
#include "support/TempFolder.h"

#include "common/base/Translation.h"
#include "common/qt/ComSetupDialog.h"
#include "common/qt/QtMainThread.h"
#include "common/qt/SecurityDialog.h"
#include "common/runtime/EventLog.h"
#include "emulator/core/memory/InputTables.h"
#include "emulator/gui/ConfigFrm.h"
#include "emulator/gui/GeneratorFrm.h"
#include "emulator/gui/ScriptFrm.h"
#include "emulator/gui/SimulationFrm.h"

#include <QComboBox>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Texts that read the same in German.
const QStringList SameInGerman { "Port", "OK", "Ok", "Simulation", "Generator" };

} // namespace

TEST(DialogTranslation, EveryCaptionAndHintHasItsGermanText)
{
    TEmulatorSettings settings;
    TSlaveMemory memory;
    TComSettings comSettings;
    TQtMainThread mainThread;
    TEventLog log("start");
    TSlaveMemory inputs;
    const TSlaveTables tables { memory, inputs };
    TScriptHost host(tables, log, mainThread, [] { return false; });
    std::string scriptText;
    TTempFolder folder;
    const std::function<std::unique_ptr<QWidget>()> dialogs[] = {
        [&] { return std::make_unique<TConfigFrm>(settings, memory, comSettings, nullptr, &tables); },
        [&] { return std::make_unique<TComSetupFrm>(comSettings, std::vector<std::string> {}); },
        [&] { return std::make_unique<TScriptFrm>(host, scriptText, settings, folder / "Regsim.ini"); },
        [&] { return std::make_unique<TSimulationFrm>(settings.Simulation, memory); },
        [&] { return std::make_unique<TSecurityFrm>(settings.Security, [](const auto&) {}); },
        [&] {
            return std::make_unique<TGeneratorFrm>(
                settings.Generators, settings.Replay, TGeneratorRows { TMemoryTable::HoldingRegisters, 0, 0 });
        },
    };
    for (const auto& create : dialogs) {
        UseLanguage("regsim", "en");
        const QStringList english = WidgetTexts(*create());
        UseLanguage("regsim", "de");
        const QStringList german = WidgetTexts(*create());
        ASSERT_EQ(german.size(), english.size());
        EXPECT_FALSE(english.isEmpty());
        for (qsizetype i = 0; i < english.size(); ++i)
            EXPECT_TRUE(german[i] != english[i] || SameInGerman.contains(english[i])) << english[i].toStdString();
    }
    // The choices of the test settings dialog's lists, but their numbers.
    const auto choices = [&] {
        QStringList texts;
        TSimulationFrm dialog(settings.Simulation, memory);
        for (const QComboBox* combo : dialog.findChildren<QComboBox*>())
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
        return texts;
    };
    UseLanguage("regsim", "en");
    const QStringList english = choices();
    UseLanguage("regsim", "de");
    const QStringList german = choices();
    ASSERT_EQ(german.size(), english.size());
    for (qsizetype i = 0; i < english.size(); ++i)
        EXPECT_NE(german[i].toStdString(), english[i].toStdString());
    unsetenv("LANGUAGE");
    unsetenv("LC_ALL");
    SetupTranslationFrom("regsim", REGSIM_LOCALE_DIR);
}
