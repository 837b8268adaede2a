// The test settings dialog and the tool bar's Simulation and Capture commands.
#include "GuiTestSupport.h"
#include "ModalDialog.h"
#include "TypeText.h"

#include "common/qt/LogView.h"
#include "common/qt/SpinField.h"
#include "emulator/gui/SimulationFrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

#include <gmock/gmock.h>

#include <filesystem>

namespace {

// Settings and Memory outlive a single showing of the dialog, so a test can open it twice and
// check what the first showing stored.
struct TSimulationFixture : testing::Test {
    TSimulationSettings Settings;
    TSlaveMemory Memory;

    // The float checked at register 10 spans two registers. This fill gives it 0000 as its second
    // word.
    TSimulationFixture() { Memory.FillRegisters(true, 0); }

    // Act is queued first because ShowSimulationDialog does not return while the dialog is open.
    // Act must therefore bring about the closing itself. The result is true after OK and false
    // after the close box.
    bool Edit(std::function<void(TSimulationFrm&)> Act)
    {
        WhenModalShown<TSimulationFrm>(std::move(Act));
        return ShowSimulationDialog(Settings, Memory, nullptr);
    }
};

} // namespace

TEST_F(TSimulationFixture, OkStoresEveryFieldAndTheByteOrderRendersTheViewsAnew)
{
    // C03F with its bytes swapped is 3FC0. With the high word first and 0000 after it, that makes
    // 3FC00000, which is 1.5 as a float.
    Memory.SetRegisterValue(10, 0xC03F);
    Settings.Faults.DelayMs = 5;
    ASSERT_TRUE(Edit([](TSimulationFrm& dialog) {
        EXPECT_EQ(dialog.DelayEdit->value(), 5);
        EXPECT_EQ(dialog.ExceptionAddressesEdit->text(), "");
        Type(dialog.DelayEdit, "250");
        Type(dialog.JitterEdit, "50");
        Type(dialog.NoAnswerEdit, "2.5");
        // The entry is found by its data, the exception code 6, so the order of the list does not
        // matter.
        dialog.ExceptionCodeCombo->setCurrentIndex(dialog.ExceptionCodeCombo->findData(6));
        Type(dialog.ExceptionFunctionsEdit, "3, 16");
        Type(dialog.ExceptionAddressesEdit, "100-199");
        Type(dialog.CloseEveryEdit, "10");
        // The entry's text goes on after the four letters, hence the match on its start.
        dialog.ByteOrderCombo->setCurrentIndex(dialog.ByteOrderCombo->findText("BADC", Qt::MatchStartsWith));
        dialog.CaptureCB->setChecked(true);
        Type(dialog.CaptureFileEdit, "/tmp/run.pcap");
        Type(dialog.CaptureLimitEdit, "8");
        Type(dialog.RtuPortEdit, "1503");
        Type(dialog.WireFaultEdits[static_cast<size_t>(TWireFault::WrongUnit)], "12.5");
        Type(dialog.WireFaultEdits[static_cast<size_t>(TWireFault::BadCheck)], "3");
        // Nothing has set the pause yet, so 50 is the default that the settings bring along.
        EXPECT_EQ(dialog.PiecePauseEdit->value(), 50);
        Type(dialog.PiecePauseEdit, "120");
        dialog.SaveBtn->click();
    }));
    // The values stand in member order: delay, jitter, percentage without an answer, exception
    // code, functions, first and last address, close interval. Comparing whole structs also
    // catches a field that the dialog changes unasked.
    TResponseFaults expected { 250, 50, 2.5, 6, { 3, 16 }, 100, 199, 10 };
    expected.Percent(TWireFault::WrongUnit) = 12.5;
    expected.Percent(TWireFault::BadCheck) = 3;
    expected.PiecePauseMs = 120;
    EXPECT_EQ(Settings.Faults, expected);
    EXPECT_EQ(Settings.Capture, (TCaptureSettings { true, "/tmp/run.pcap", 8 }));
    EXPECT_EQ(Settings.RtuOverTcpPort, 1503);
    // The byte order is stored in the memory, not in Settings.
    EXPECT_EQ(Memory.ByteOrder(), TByteOrder::BADC);
    EXPECT_EQ(Memory.RegisterCell(10, FloatCol), "1.5") << "C03F 0000 in BADC";

    // Shown again, the dialog holds what was stored.
    ASSERT_FALSE(Edit([](TSimulationFrm& dialog) {
        // The text was typed as "3, 16" and comes back without the blank, since it is written anew
        // from the stored numbers.
        EXPECT_EQ(dialog.ExceptionFunctionsEdit->text(), "3,16");
        EXPECT_EQ(dialog.ExceptionAddressesEdit->text(), "100-199");
        EXPECT_EQ(dialog.NoAnswerEdit->value(), 2.5);
        EXPECT_EQ(dialog.ByteOrderCombo->currentText(), "BADC: high word first, bytes swapped");
        EXPECT_EQ(dialog.WireFaultEdits[static_cast<size_t>(TWireFault::WrongUnit)]->value(), 12.5);
        // The same field as WireFaultEdits at BadCheck, reached through its object name, which
        // ties the two together.
        EXPECT_EQ(dialog.findChild<QDoubleSpinBox*>("WireFaultEditBadCrcPercent")->value(), 3);
        EXPECT_EQ(dialog.PiecePauseEdit->value(), 120);
        Type(dialog.DelayEdit, "999");
        dialog.close();
    }));
    EXPECT_EQ(Settings.Faults.DelayMs, 250u) << "the close box changes nothing";
}

TEST_F(TSimulationFixture, ARangeThatCannotBeReadKeepsTheDialogOpenOnThatField)
{
    ASSERT_TRUE(Edit([](TSimulationFrm& dialog) {
        // Both numbers can be read, but the last address lies below the first.
        Type(dialog.ExceptionAddressesEdit, "199-100");
        // Set up before the click below, which opens the message and waits in it.
        WhenModalShown<QMessageBox>([frm = &dialog](QMessageBox& box) {
            EXPECT_THAT(box.text().toStdString(), ::testing::HasSubstr("199-100"));
            box.accept();
            // Once the message is gone, the dialog is still there, on the field to mend.
            QTimer::singleShot(0, frm, [frm] {
                EXPECT_TRUE(frm->isVisible());
                EXPECT_EQ(frm->focusWidget(), frm->ExceptionAddressesEdit);
                // With the range mended, the second click on OK closes the dialog, and Edit
                // returns true.
                Type(frm->ExceptionAddressesEdit, "100-199");
                frm->SaveBtn->click();
            });
        });
        dialog.SaveBtn->click();
    }));
    EXPECT_EQ(Settings.Faults.ExceptionFirstAddress, 100);
    EXPECT_EQ(Settings.Faults.ExceptionLastAddress, 199);
    // The field takes only what a range is made of.
    TSimulationFrm dialog(Settings, Memory);
    // Keys are typed one at a time, so the x is refused alone and the digits around it stay.
    Type(dialog.ExceptionAddressesEdit, "1x2");
    EXPECT_EQ(dialog.ExceptionAddressesEdit->text(), "12");
}

TEST_F(TMainFrmTest, CaptureToggleRecordsWhileRunning)
{
    NewProject();
    const std::string file = Folder / "run.pcap";
    // With a file already named, the toggle has no need to ask for one.
    Frm->Emulator().Settings.Simulation.Capture.File = file;
    auto* capture = Frm->findChild<QAction*>("CaptureMenu");
    capture->trigger();
    EXPECT_TRUE(capture->isChecked());
    EXPECT_FALSE(Frm->Emulator().Capturing()) << "until the emulator runs";
    Frm->findChild<QAction*>("ConnectMenu")->trigger();
    ASSERT_TRUE(Frm->Emulator().Running());
    EXPECT_TRUE(Frm->Emulator().Capturing());
    // Switched off while the emulator still runs: the recording ends at once, without waiting for
    // a stop.
    capture->trigger();
    EXPECT_FALSE(Frm->Emulator().Capturing());
    EXPECT_THAT(Frm->LogMemo()->toPlainText().toStdString(), ::testing::HasSubstr("Capture stopped"));
    Frm->findChild<QAction*>("ConnectMenu")->trigger();
    EXPECT_TRUE(std::filesystem::exists(file));

    // Without a file the toggle asks for one; cancelling leaves the capture off.
    Frm->Emulator().Settings.Simulation.Capture.File.clear();
    const auto cancel = OnNextModal([](QWidget* modal) {
        EXPECT_EQ(modal->objectName(), "CaptureDialog");
        qobject_cast<QDialog*>(modal)->reject();
    });
    // Triggering checks the action first, so cancelling the dialog has to uncheck it again.
    capture->trigger();
    EXPECT_FALSE(capture->isChecked());
    EXPECT_FALSE(Frm->Emulator().Settings.Simulation.Capture.Enabled);
}
