/*
 * Checks that the serial port dialog shows the settings it is given and hands the user's choices
 * back. Most checks build TComSetupFrm directly, act on its combo boxes without showing it, and
 * call ApplyTo to copy the choices into a TComSettings. The last test goes through
 * ShowComSetupDialog instead, with a pseudo-terminal as the device, to cover the result of Cancel
 * and OK. There the action on the dialog has to be registered before the call, because the modal
 * dialog holds the call until it is closed.
 */
#include "ModalDialog.h"

#include "common/qt/ComSetupDialog.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

namespace {

// Collects the texts in index order, so a comparison covers the order of the entries as well as
// their presence.
QStringList Items(const QComboBox* Combo)
{
    QStringList items;
    for (int i = 0; i < Combo->count(); ++i)
        items << Combo->itemText(i);
    return items;
}

// Brings the program's own text tables into Qt's type, so the combo boxes are compared with the
// tables and not with a second copy of them.
QStringList AsQt(const std::vector<std::string>& Texts)
{
    QStringList list;
    for (const std::string& text : Texts)
        list << QString::fromStdString(text);
    return list;
}

} // namespace

TEST(ComSetupFrm, ListsInOrderWithTheCurrentValuesSelected)
{
    TComSettings settings;
    // The line values differ from the defaults (9600, 8 data bits, 1 stop bit, no parity, no flow
    // control), so a dialog that ignored its settings would fail. The port is the second of the
    // two offered, hence index 1 below.
    settings.Port = "/dev/ttyUSB0";
    settings.BaudRate = TBaudRate::Br115200;
    settings.DataBits = TDataBits::Db7;
    settings.StopBits = TStopBits::Sb2;
    settings.Parity = TParity::Even;
    settings.SetFlowControl(TFlowControl::Hardware);
    TComSetupFrm dialog(settings, { "/dev/ttyS0", "/dev/ttyUSB0" });

    EXPECT_EQ(dialog.windowTitle(), "Setup");
    EXPECT_EQ(dialog.findChild<QGroupBox*>()->title(), " Settings ");
    QStringList captions;
    // Read through the accessible names, so this also checks that each box can be told apart by
    // assistive tools.
    for (const QComboBox* combo : { dialog.PortCombo, dialog.BaudRateCombo, dialog.DataBitsCombo, dialog.StopBitsCombo,
             dialog.ParityCombo, dialog.FlowControlCombo })
        captions << combo->accessibleName();
    EXPECT_EQ(captions, QStringList({ "Port", "Baud rate", "Data bits", "Stop bits", "Parity", "Flow control" }));
    EXPECT_EQ(Items(dialog.PortCombo), QStringList({ "/dev/ttyS0", "/dev/ttyUSB0" }));
    EXPECT_EQ(Items(dialog.BaudRateCombo), AsQt(BaudRateTexts()));
    EXPECT_EQ(Items(dialog.FlowControlCombo), AsQt(FlowControlTexts()));
    EXPECT_EQ(dialog.PortCombo->currentIndex(), 1);
    EXPECT_EQ(dialog.BaudRateCombo->currentText(), "115200");
    EXPECT_EQ(dialog.DataBitsCombo->currentText(), "7");
    EXPECT_EQ(dialog.StopBitsCombo->currentText(), "2");
    EXPECT_EQ(dialog.ParityCombo->currentText(), "Even");
    EXPECT_EQ(dialog.FlowControlCombo->currentText(), "Hardware");
    EXPECT_TRUE(dialog.OkBtn->isDefault());
    EXPECT_EQ(dialog.CancelBtn->text(), "Cancel");
}

TEST(ComSetupFrm, ChoicesReachTheSettings)
{
    // One row of the table: Before prepares the settings, Choose acts on a dialog built from them,
    // and Check looks at the settings after ApplyTo.
    struct TChoiceCase {
        const char* Name;
        std::function<void(TComSettings&)> Before;
        std::function<void(TComSetupFrm&)> Choose;
        std::function<void(const TComSettings&)> Check;
    };
    const std::vector<TChoiceCase> cases {
        { "UnlistedPortShownAndKept", [](TComSettings& s) { s.Port = "COM1"; },
            [](TComSetupFrm& d) { EXPECT_EQ(d.PortCombo->currentText(), "COM1"); },
            [](const TComSettings& s) { EXPECT_EQ(s.Port, "COM1"); } },
        { "TypedPort", [](TComSettings&) {},
            [](TComSetupFrm& d) {
                // Selecting the present text first makes the typed path replace it instead of
                // being added to it.
                d.PortCombo->lineEdit()->selectAll();
                QTest::keyClicks(d.PortCombo->lineEdit(), "/dev/pts/3");
            },
            [](const TComSettings& s) { EXPECT_EQ(s.Port, "/dev/pts/3"); } },
        { "ListedPortChosen", [](TComSettings&) {}, [](TComSetupFrm& d) { d.PortCombo->setCurrentIndex(0); },
            [](const TComSettings& s) { EXPECT_EQ(s.Port, "/dev/ttyS0"); } },
        { "CustomKeepsTheCustomRate", [](TComSettings& s) { s.CustomBaudRate = 19200; },
            [](TComSetupFrm& d) { d.BaudRateCombo->setCurrentText("Custom"); },
            [](const TComSettings& s) {
                // Both are needed: the enum says the rate is custom, and BaudValue must then give
                // the 19200 stored beforehand, not a listed rate.
                EXPECT_EQ(s.BaudRate, TBaudRate::Custom);
                EXPECT_EQ(s.BaudValue(), 19200);
            } },
        { "CustomFlowKeepsTheLineFields",
            [](TComSettings& s) {
                // RTS enabled together with XON/XOFF in one direction only matches none of the
                // named flow controls, so the box has to read Custom.
                s.RtsControl = TRtsControl::Enabled;
                s.XonXoffOut = true;
            },
            [](TComSetupFrm& d) { EXPECT_EQ(d.FlowControlCombo->currentText(), "Custom"); },
            [](const TComSettings& s) {
                // ApplyTo with Custom still selected must leave the single line fields alone;
                // XonXoffIn staying false shows that the two directions were not levelled.
                EXPECT_EQ(s.RtsControl, TRtsControl::Enabled);
                EXPECT_TRUE(s.XonXoffOut);
                EXPECT_FALSE(s.XonXoffIn);
            } },
        { "SoftwareFlow", [](TComSettings&) {}, [](TComSetupFrm& d) { d.FlowControlCombo->setCurrentText("Software"); },
            [](const TComSettings& s) { EXPECT_EQ(s.FlowControl(), TFlowControl::Software); } },
        { "AsciiMode", [](TComSettings&) {},
            [](TComSetupFrm& d) {
                // Checks the default before changing it, so the row can't pass merely because
                // ASCII was selected from the start.
                EXPECT_EQ(d.ModeCombo->currentText(), "RTU");
                d.ModeCombo->setCurrentText("ASCII");
            },
            [](const TComSettings& s) { EXPECT_EQ(s.Mode, TLineMode::Ascii); } },
        { "AsciiShownAndBackToRtu", [](TComSettings& s) { s.Mode = TLineMode::Ascii; },
            [](TComSetupFrm& d) {
                EXPECT_EQ(d.ModeCombo->currentText(), "ASCII");
                d.ModeCombo->setCurrentText("RTU");
            },
            [](const TComSettings& s) { EXPECT_EQ(s.Mode, TLineMode::Rtu); } },
        { "LineFormat", [](TComSettings&) {},
            [](TComSetupFrm& d) {
                d.DataBitsCombo->setCurrentText("5");
                d.StopBitsCombo->setCurrentText("1.5");
                d.ParityCombo->setCurrentText("Space");
            },
            [](const TComSettings& s) {
                EXPECT_EQ(s.DataBits, TDataBits::Db5);
                EXPECT_EQ(s.StopBits, TStopBits::Sb1_5);
                EXPECT_EQ(s.Parity, TParity::Space);
                // A field nobody touched comes back with its default.
                EXPECT_EQ(s.BaudRate, TBaudRate::Br9600);
            } },
    };
    for (const TChoiceCase& test : cases) {
        // Adds the row's name to a failure message, since all rows share the same lines of code.
        SCOPED_TRACE(test.Name);
        // Fresh settings for each row, so no choice leaks into the next one. Before must run ahead
        // of the constructor, which is where the dialog reads them.
        TComSettings settings;
        test.Before(settings);
        TComSetupFrm dialog(settings, { "/dev/ttyS0", "/dev/ttyUSB0" });
        test.Choose(dialog);
        // Called directly in place of an OK click, so the dialog need not be shown.
        dialog.ApplyTo(settings);
        test.Check(settings);
    }
}

TEST(ComSetupFrm, ShownOverAPseudoTerminalOkAppliesAndCancelKeeps)
{
    // The pseudo-terminal supplies a device path that really exists on any machine, without serial
    // hardware. openpty writes the path of the slave side into name.
    int master = -1;
    int slave = -1;
    char name[256] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    TComSettings settings;
    settings.Port = name;

    WhenModalShown<TComSetupFrm>([&](TComSetupFrm& dialog) {
        // An existing device given by path is listed and selected.
        EXPECT_GE(dialog.PortCombo->currentIndex(), 0);
        EXPECT_EQ(dialog.PortCombo->currentText().toStdString(), name);
        dialog.ParityCombo->setCurrentText("Odd");
        dialog.CancelBtn->click();
    });
    // False means cancelled; the Odd parity picked in the dialog must not have reached the
    // settings, which still hold None.
    EXPECT_FALSE(ShowComSetupDialog(settings, nullptr));
    EXPECT_EQ(settings.Parity, TParity::None);

    WhenModalShown<TComSetupFrm>([](TComSetupFrm& dialog) {
        dialog.ParityCombo->setCurrentText("Odd");
        QTest::keyClick(&dialog, Qt::Key_Return); // OK is the default button
    });
    EXPECT_TRUE(ShowComSetupDialog(settings, nullptr));
    EXPECT_EQ(settings.Parity, TParity::Odd);
    // The device path makes the round trip through the port box unchanged.
    EXPECT_EQ(settings.Port, name);
    // Closed only now, because the device path exists only while the master side is open.
    close(slave);
    close(master);
}
