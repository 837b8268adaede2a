// The windowed program's command line: the auto-start of a full command line, and a
// failing open that ends the program before any window shows.
#include "GuiTestSupport.h"
#include "ModbusPeer.h"
#include "support/FreePort.h"

#include "emulator/gui/WindowedEmulator.h"

#include <QMessageBox>

#include <gmock/gmock.h>

#include <filesystem>

// Covers the delayed start: the settings take effect at once, while serving begins only after two
// seconds.
TEST_F(TMainFrmTest, ThreeArgumentsStartServingTheUnitAfterTwoSeconds)
{
    CopyExample(Folder);
    // The project enables the gateway; the command line turns it off.
    PutFile(Folder / "plant.RSIM", "[Project]\r\nNumRegisters=40\r\nNumBits=24\r\nGatewayEnabled=TRUE\r\n");
    const uint16_t port = FreePort();
    TCommandLine options;
    // The positions are the project file, the unit number and the port. The unit 7 shows up again
    // in the window title and in the name of the settings file.
    options.Positional = { Folder / "plant.RSIM", "7", std::to_string(port) };
    // Taken before the command line is applied, so the time measured can't come out shorter than
    // the real delay.
    const auto start = std::chrono::steady_clock::now();
    Frm->ApplyCommandLine(options);
    // No event loop has run since the call, so a timer can't have fired yet.
    EXPECT_FALSE(Frm->Emulator().Running());
    EXPECT_FALSE(Frm->Emulator().Settings.GatewayEnabled);
    EXPECT_EQ(Frm->windowTitle(), "plant - 7 - Regsim");
    EXPECT_THAT(Frm->SettingsFile(), ::testing::EndsWith("/Regsim-7.ini"));
    // Waits while processing events, which the delayed start needs. The 10 seconds are only the
    // upper limit; the next line checks the lower one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Frm->Emulator().Running(); }, 10000));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    EXPECT_TRUE(Frm->findChild<QAction*>("ConnectMenu")->isChecked());
    EXPECT_EQ(Frm->Emulator().ServerPort(), port);
    std::vector<uint16_t> values;
    std::thread master([&] { values = ReadRegisters(port, 7, 1, 1); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return !values.empty(); }, 5000));
    master.join();
    EXPECT_EQ(values, std::vector<uint16_t> { 1450 });
}

TEST(RunMainFrm, FailingCommandLineOpenIsReportedAndEndsWithOneBeforeAnyWindow)
{
    TTempFolder folder;
    PutFile(folder / "broken.RSIM", "[Project]\r\nNumRegisters=ten\r\n");
    TCommandLine options;
    options.Positional = { folder / "broken.RSIM", "1", "1502" };
    QString reported;
    bool windowShown = false;
    // Registered before RunMainFrm, which is held up by the message box until the handler closes
    // it.
    auto answer = OnNextModal([&](QWidget* modal) {
        // Looks while the message is still on the screen, the moment at which a main window opened
        // too early would be visible.
        for (QWidget* window : QApplication::topLevelWidgets())
            windowShown |= window->objectName() == "MainFrm" && window->isVisible();
        reported = static_cast<QMessageBox*>(modal)->text();
        modal->close();
    });
    EXPECT_EQ(RunMainFrm(options), 1);
    EXPECT_THAT(reported.toStdString(), ::testing::HasSubstr("ten"));
    EXPECT_FALSE(windowShown);
}
