/*
 * Drives the configuration dialog as a user would and checks what reaches the emulator's settings,
 * its register and bit tables and the serial settings. Most tests go through the fixture's
 * Configure, which registers an action for the modal dialog, opens it and returns true after Ok
 * and false after any other ending. The fixture's three objects live through a whole test, so a
 * second Configure starts from what the first one stored. Dialogs opened from within the dialog
 * are handled the same way: their action is registered before the click that opens them.
 */
#include "ModalDialog.h"
#include "TypeText.h"

#include "common/qt/ComSetupDialog.h"
#include "common/qt/SecurityDialog.h"
#include "common/qt/SpinField.h"
#include "emulator/gui/ConfigFrm.h"
#include "emulator/gui/FunctionsGroup.h"
#include "emulator/gui/IdentificationGroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

// The emulator's objects the dialog edits, with both tables filled at their counts.
struct TConfigFixture : testing::Test {
    // The dialog works on these by reference, so the tests read the outcome here after it has
    // closed.
    TEmulatorSettings Settings;
    TSlaveMemory Memory;
    TComSettings ComSettings;

    TConfigFixture()
    {
        // With the default counts this gives 1000 registers and 500 bits, the numbers the tests
        // below start from.
        Memory.FillRegisters(true, 0);
        Memory.FillBits(true, 0);
    }

    // Runs the Config command; Act fills in the dialog and ends it.
    bool Configure(std::function<void(TConfigFrm&)> Act)
    {
        // Must come before ShowConfigDialog, which returns only when the dialog has ended.
        WhenModalShown<TConfigFrm>(std::move(Act));
        return ShowConfigDialog(Settings, Memory, ComSettings, nullptr);
    }
};

} // namespace

TEST_F(TConfigFixture, LoweringAndRaisingTheRegisterCountKeepsWhatFitsAndZerosTheRest)
{
    // Each register holds its own number and a note with it, so a row that was moved or mixed up
    // would show.
    for (int32_t reg = 1; reg <= 1000; ++reg) {
        Memory.SetRegisterValue(reg, static_cast<uint16_t>(reg));
        Memory.SetRegisterCell(reg, InfoCol, "note " + std::to_string(reg));
    }
    Memory.SetBitValue(3, true);

    ASSERT_TRUE(Configure([](TConfigFrm& dialog) {
        Type(dialog.NumRegEdit, "10");
        dialog.SaveBtn->click();
    }));
    EXPECT_EQ(Memory.NumRegisters(), 10);
    EXPECT_EQ(Memory.RegisterRowCount(), 11); // the spare row after the registers
    ASSERT_TRUE(Configure([](TConfigFrm& dialog) {
        Type(dialog.NumRegEdit, "1000");
        dialog.SaveBtn->click();
    }));

    EXPECT_EQ(Memory.RegisterRowCount(), 1001);
    for (int32_t reg = 1; reg <= 10; ++reg) {
        EXPECT_EQ(Memory.GetRegisterValue(reg), reg);
        EXPECT_EQ(Memory.RegisterCell(reg, InfoCol), "note " + std::to_string(reg));
    }
    // The first row past the cut, its neighbour, one in the middle and the last: the old values 11
    // to 1000 must not come back when the table grows again.
    for (int32_t reg : { 11, 12, 500, 1000 }) {
        EXPECT_EQ(Memory.GetRegisterValue(reg), 0) << reg;
        EXPECT_EQ(Memory.RegisterCell(reg, InfoCol), "") << reg;
        // The number column counts from 0, so register 11 is shown as 10.
        EXPECT_EQ(Memory.RegisterCell(reg, NoCol), std::to_string(reg - 1)) << reg;
    }
    // Changing the number of registers leaves the bit table alone.
    EXPECT_TRUE(Memory.GetBitValue(3));
    EXPECT_EQ(Memory.BitRowCount(), 500);
}

TEST_F(TConfigFixture, FunctionsAreTheStandardSetEveryCodeOrAListOfOnesOwn)
{
    // Picks an entry of the combo box, types List if one is given, and presses Ok. A null List
    // leaves the text as the choice itself set it.
    const auto choose = [&](int Choice, const char* List) {
        return Configure([=](TConfigFrm& dialog) {
            TFunctionsGroup& group = *dialog.FunctionsGroup;
            group.FunctionsCombo->setCurrentIndex(Choice);
            // Only a list of one's own is typed into; the others show what they answer.
            EXPECT_EQ(group.FunctionsEdit->isReadOnly(), Choice != TFunctionsGroup::CustomChoice);
            if (List)
                Type(group.FunctionsEdit, List);
            dialog.SaveBtn->click();
        });
    };
    ASSERT_TRUE(choose(TFunctionsGroup::EveryChoice, nullptr));
    EXPECT_EQ(Settings.Functions, TFunctionSet::Every());
    ASSERT_TRUE(choose(TFunctionsGroup::CustomChoice, "1-4,22"));
    TFunctionSet expected;
    // The text 1-4,22 written out: the range takes in both of its ends.
    for (const uint8_t code : { 1, 2, 3, 4, 22 })
        expected.Add(code);
    EXPECT_EQ(Settings.Functions, expected);
    // The dialog opens on what the settings hold.
    ASSERT_TRUE(Configure([](TConfigFrm& dialog) {
        EXPECT_EQ(dialog.FunctionsGroup->FunctionsCombo->currentIndex(), TFunctionsGroup::CustomChoice);
        EXPECT_EQ(dialog.FunctionsGroup->FunctionsEdit->text(), "1-4,22");
        dialog.SaveBtn->click();
    }));
    EXPECT_EQ(Settings.Functions, expected);
    // Goes back from a list of one's own, so the custom codes must be dropped and not merged into
    // the standard set.
    ASSERT_TRUE(choose(TFunctionsGroup::ClassicChoice, nullptr));
    EXPECT_EQ(Settings.Functions, TFunctionSet::Classic());
}

TEST_F(TConfigFixture, AListThatCannotBeReadKeepsTheDialogOpen)
{
    ASSERT_TRUE(Configure([](TConfigFrm& dialog) {
        dialog.FunctionsGroup->FunctionsCombo->setCurrentIndex(TFunctionsGroup::CustomChoice);
        // Only the second number is wrong: 128 is the bit that marks an exception reply, so it
        // can't be a function code. The message has to name it.
        Type(dialog.FunctionsGroup->FunctionsEdit, "3,128");
        // Registered before the first click on Ok, which opens the message box and waits for it.
        WhenModalShown<QMessageBox>([frm = &dialog](QMessageBox& box) {
            EXPECT_THAT(box.text().toStdString(), ::testing::HasSubstr("128"));
            box.accept();
            // The second try is put off with a zero timer because this code still runs inside the
            // message box's handler. With frm as the context object, the timer is dropped if the
            // dialog is destroyed first.
            QTimer::singleShot(0, frm, [frm] {
                EXPECT_TRUE(frm->isVisible());
                Type(frm->FunctionsGroup->FunctionsEdit, "3,8");
                frm->SaveBtn->click();
            });
        });
        dialog.SaveBtn->click();
    }));
    TFunctionSet expected;
    expected.Add(3);
    expected.Add(8);
    EXPECT_EQ(Settings.Functions, expected);
}

TEST_F(TConfigFixture, IdentificationFieldsEditTheNamedObjectsAndKeepTheExtendedOnes)
{
    // Object 128 has no field in the dialog, so it must pass through untouched while the seven
    // named ones are edited.
    Settings.Identity = { .VendorName = "Acme", .Extended = { { 128, "kept" } } };
    ASSERT_TRUE(Configure([](TConfigFrm& dialog) {
        TIdentificationGroup& group = *dialog.IdentificationGroup;
        EXPECT_EQ(group.VendorNameEdit->text(), "Acme");
        Type(group.VendorNameEdit, "Other");
        Type(group.ProductCodeEdit, "P2");
        Type(group.RevisionEdit, "1.1");
        Type(group.VendorUrlEdit, "http://example.org");
        Type(group.ProductNameEdit, "Tank");
        Type(group.ModelNameEdit, "T-100");
        Type(group.ApplicationNameEdit, "Filling");
        dialog.SaveBtn->click();
    }));
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(Settings.Identity,
        (TDeviceIdentity {
            "Other", "P2", "1.1", "http://example.org", "Tank", "T-100", "Filling", { { 128, "kept" } } }));
}

TEST_F(TConfigFixture, NoRegistersLeavesOnlyTheSpareRow)
{
    ASSERT_TRUE(Configure([](TConfigFrm& dialog) {
        Type(dialog.NumRegEdit, "0");
        Type(dialog.NumBitEdit, "0");
        dialog.SaveBtn->click();
    }));
    EXPECT_EQ(Memory.NumRegisters(), 0);
    // The register table keeps its spare row even with no registers, while the bit table has none
    // and becomes empty.
    EXPECT_EQ(Memory.RegisterRowCount(), 1);
    EXPECT_EQ(Memory.BitRowCount(), 0);
    // Reading a register beyond the count gives 0 and does not fail.
    EXPECT_EQ(Memory.GetRegisterValue(1), 0);
}

TEST_F(TConfigFixture, OkWithUnchangedCountsChangesNoValue)
{
    // Values at the first and the last row and the largest 16-bit value, the places where a
    // needless rebuild of the tables would most likely show.
    Memory.SetRegisterValue(1, 7);
    Memory.SetRegisterValue(1000, 65535);
    Memory.SetRegisterCell(500, InfoCol, "kept");
    Memory.SetBitValue(500, true);
    // A full copy of both tables, the spare register row included. It reads Memory when called, so
    // the same function serves for before and after.
    const auto rows = [&] {
        std::vector<std::vector<std::string>> all;
        for (int32_t row = 1; row <= Memory.RegisterRowCount(); ++row)
            all.push_back(Memory.RegisterRow(row));
        for (int32_t row = 1; row <= Memory.BitRowCount(); ++row)
            all.push_back(Memory.BitRow(row));
        return all;
    };
    const auto before = rows();
    ASSERT_TRUE(Configure([](TConfigFrm& dialog) { dialog.SaveBtn->click(); }));
    EXPECT_EQ(rows(), before);
}

TEST_F(TConfigFixture, TypedTextsAreBroughtIntoTheFieldsRange)
{
    // Maps a field's object name to the value it is stored in. The functions are called after the
    // dialog has closed, so they give the new value and not the one at the time the map was built.
    const std::map<std::string, std::function<int()>> stored {
        { "IPPortEdit", [&] { return Settings.TcpIpPort; } },
        { "SlaveAdrEdit", [&] { return Settings.ModbusSlave; } },
        { "NumRegEdit", [&] { return Memory.NumRegisters(); } },
        { "NumBitEdit", [&] { return Memory.NumBits(); } },
    };
    struct TTypedCase {
        const char* Field;
        const char* Typed;
        int Stored;
    };
    // The rows share one fixture, so each dialog opens on what the rows before it stored. Numbers
    // out of range go to the nearest limit, as 300 to 255 and -5 to 0, and text that is no whole
    // number gives 0.
    for (const TTypedCase& typed : std::initializer_list<TTypedCase> {
             { "IPPortEdit", "70000", 65535 },
             { "SlaveAdrEdit", "300", 255 },
             { "SlaveAdrEdit", "-5", 0 },
             { "IPPortEdit", "99999999999999999999", 65535 },
             { "IPPortEdit", "12.5", 0 }, // not a whole number
             { "IPPortEdit", "-", 0 },
             { "IPPortEdit", "+8080", 8080 },
             { "NumRegEdit", "1x2 y3", 123 }, // refused as they are typed
             { "NumBitEdit", "", 0 },
         }) {
        ASSERT_TRUE(Configure([&](TConfigFrm& dialog) {
            Type(dialog.findChild<TSpinField*>(typed.Field), typed.Typed);
            dialog.SaveBtn->click();
        }));
        // Both the lookup here and findChild above go by the object name, so renaming a field in
        // the dialog means changing the table too.
        EXPECT_EQ(stored.at(typed.Field)(), typed.Stored) << typed.Field << " <- \"" << typed.Typed << '"';
    }
}

TEST_F(TConfigFixture, LeavingAFieldCorrectsItAndArrowKeysStepByOne)
{
    // Built and shown without the modal call, so the test can send keys and look at the field
    // between them.
    TConfigFrm dialog(Settings, Memory, ComSettings);
    dialog.show();
    Type(dialog.SlaveAdrEdit, "300");
    dialog.NumRegEdit->setFocus(); // focus events need the window active
    // Does by hand what leaving the field does, so the result doesn't depend on the window really
    // getting the focus.
    dialog.SlaveAdrEdit->interpretText();
    EXPECT_EQ(dialog.SlaveAdrEdit->text(), "255");
    QTest::keyClick(dialog.SlaveAdrEdit, Qt::Key_Down);
    EXPECT_EQ(dialog.SlaveAdrEdit->value(), 254);
    // From 254 the first key gives 255 and the second must stay there, as 255 is the upper limit.
    QTest::keyClick(dialog.SlaveAdrEdit, Qt::Key_Up);
    QTest::keyClick(dialog.SlaveAdrEdit, Qt::Key_Up);
    EXPECT_EQ(dialog.SlaveAdrEdit->value(), 255);
}

TEST_F(TConfigFixture, TheCloseBoxKeepsTheSerialSetupButNoField)
{
    Settings.TcpIpPort = 1502;
    const bool ok = Configure([](TConfigFrm& dialog) {
        // The default serial settings in the label's order: port, then baud rate, data bits,
        // parity, stop bits and flow control.
        EXPECT_EQ(dialog.ComPortLabel->text(), "COM1 - 9600,8,None,1,None");
        Type(dialog.IPPortEdit, "2502");
        dialog.GatewayCB->setChecked(true);
        Type(dialog.NumRegEdit, "20");
        // Registered before the click on the setup button, which returns only after the inner
        // dialog has closed.
        WhenModalShown<TComSetupFrm>([](TComSetupFrm& setup) {
            setup.BaudRateCombo->setCurrentText("19200");
            setup.OkBtn->click();
        });
        dialog.COMSetupBtn->click();
        // The label still describes the settings the dialog opened with.
        EXPECT_EQ(dialog.ComPortLabel->text(), "COM1 - 9600,8,None,1,None");
        dialog.close();
    });
    EXPECT_FALSE(ok);
    // The inner dialog's OK writes straight to the serial settings, so closing the outer one
    // doesn't undo it. Every other field edited above must be back at its old value.
    EXPECT_EQ(ComSettings.BaudRate, TBaudRate::Br19200);
    EXPECT_EQ(Settings.TcpIpPort, 1502);
    EXPECT_FALSE(Settings.GatewayEnabled);
    EXPECT_EQ(Memory.NumRegisters(), 1000);
    EXPECT_EQ(Memory.RegisterRowCount(), 1001);

    // Shown again, the label describes the new settings.
    Configure([](TConfigFrm& dialog) {
        EXPECT_EQ(dialog.ComPortLabel->text(), "COM1 - 19200,8,None,1,None");
        EXPECT_EQ(dialog.IPPortEdit->value(), 1502);
        // Nothing is stored by this second run; it only looks at what the dialog shows.
        dialog.reject();
    });
}

TEST_F(TConfigFixture, OkCopiesEveryFieldBack)
{
    ASSERT_TRUE(Configure([](TConfigFrm& dialog) {
        Type(dialog.IPPortEdit, "5020");
        Type(dialog.SlaveAdrEdit, "17");
        Type(dialog.NumBitEdit, "8");
        dialog.GatewayCB->setChecked(true);
        EXPECT_FALSE(dialog.UdpCB->isChecked());
        dialog.UdpCB->setChecked(true);
        // Sent to the field just typed into, so the 8 has to be taken over even though the field
        // never lost the focus.
        QTest::keyClick(dialog.NumBitEdit, Qt::Key_Return); // Enter presses the default button
    }));
    EXPECT_EQ(Settings.TcpIpPort, 5020);
    EXPECT_EQ(Settings.ModbusSlave, 17);
    EXPECT_EQ(Memory.NumBits(), 8);
    EXPECT_EQ(Memory.BitRowCount(), 8);
    EXPECT_TRUE(Settings.GatewayEnabled);
    EXPECT_TRUE(Settings.UdpEnabled);
}

TEST_F(TConfigFixture, TheSecuritySettingsAreKeptByOkAloneAndABadRoleKeepsTheirDialogOpen)
{
    // Used for both endings of the outer dialog, so the same accepted security input is once
    // discarded and once kept.
    const auto fillIn = [](TConfigFrm& dialog) {
        WhenModalShown<TSecurityFrm>([](TSecurityFrm& security) {
            security.TlsEnabledCB->setChecked(true);
            Type(security.TlsPortEdit, "1802");
            // The spaces around the path are there to be trimmed; the expected settings below have
            // none.
            security.CertificateEdit->setText(" /etc/s.crt ");
            security.KeyEdit->setText("/etc/s.key");
            security.CaEdit->setText("/etc/ca.crt");
            // The range 9-1 runs backwards, which makes the role unreadable. The blank line before
            // it is no error and is simply left out of the result.
            security.RolesMemo->setPlainText("viewer=3@0-9\n\nwriter=6@9-1");
            // Has to be in place before the OK click, since that click opens the message and waits
            // for its answer.
            WhenModalShown<QMessageBox>([](QMessageBox& message) {
                EXPECT_NE(message.text().indexOf("9-1"), -1) << message.text().toStdString();
                message.accept();
            });
            security.OkBtn->click();
            // The refused role leaves the security dialog open with its fields, so only the role
            // text is entered again.
            EXPECT_TRUE(security.isVisible());
            security.RolesMemo->setPlainText("viewer=3@0-9\n\n writer=6@1-9 ");
            security.OkBtn->click();
            EXPECT_FALSE(security.isVisible());
        });
        dialog.SecurityBtn->click();
    };
    EXPECT_FALSE(Configure([&](TConfigFrm& dialog) {
        fillIn(dialog);
        dialog.close();
    }));
    // The security dialog's own OK hands its values only to the configuration dialog; closing that
    // one drops them, and the settings stay at their defaults.
    EXPECT_EQ(Settings.Security, TTlsSettings {});

    ASSERT_TRUE(Configure([&](TConfigFrm& dialog) {
        fillIn(dialog);
        dialog.SaveBtn->click();
    }));
    EXPECT_EQ(Settings.Security,
        (TTlsSettings {
            true, 1802, { "/etc/s.crt", "/etc/s.key", "/etc/ca.crt" }, { "viewer=3@0-9", "writer=6@1-9" } }));
}

TEST(ConfigFrm, ControlsCarryTheirNamesCaptionsAndHints)
{
    TEmulatorSettings settings;
    TSlaveMemory memory;
    TComSettings comSettings;
    TConfigFrm dialog(settings, memory, comSettings);
    EXPECT_EQ(dialog.windowTitle(), "Configuration");
    // Lower bounds only, as the fonts and style in use may make the dialog larger.
    EXPECT_GE(dialog.width(), 314);
    EXPECT_GE(dialog.height(), 281);
    struct TControl {
        const char* Name;
        const char* Accessible;
        const char* Hint;
    };
    for (const TControl& control : std::initializer_list<TControl> {
             { "IPPortEdit", "Port", "Default port is 502" },
             { "SlaveAdrEdit", "Slave adr", "Set 255 to inhibit slave address" },
             { "GatewayCB", "Enabled", "" },
             { "COMSetupBtn", "COM port setup", "COM port setup" },
             { "NumRegEdit", "Number of registers", "" },
             { "NumBitEdit", "Number of bits", "" },
             { "SecurityBtn", "Modbus/TCP Security...",
                 "A TLS port beside the plain one, with client certificates and roles" },
         }) {
        const auto* widget = dialog.findChild<QWidget*>(control.Name);
        // Ends the test on a missing control, because the next lines use the pointer.
        ASSERT_NE(widget, nullptr) << control.Name;
        EXPECT_EQ(widget->accessibleName(), control.Accessible);
        EXPECT_EQ(widget->toolTip(), control.Hint);
    }
    EXPECT_NE(dialog.findChild<QLabel*>("ComPortLabel"), nullptr);
    EXPECT_EQ(dialog.findChild<QPushButton*>("SaveBtn")->text(), "Ok");
    // The search goes through all levels of child widgets, so a button added inside a group would
    // change the count as well.
    EXPECT_EQ(dialog.findChildren<QPushButton*>().size(), 3); // no Cancel
}
