/*
 * Drives the script window over a real script host, with the emulator reported as stopped, through
 * its editor, buttons and keys. The window gets the project's script text and settings from the
 * fixture, and the tests look there for what it writes back: a plain "Ok" checks the text and
 * closes, a test run executes it and stays open, and closing drops the edits. Runs are awaited by
 * polling until the "Ok" button is enabled again. Highlighting, the caret label and the stored
 * placement are checked as well.
 */
#include "support/TempFolder.h"

#include "common/files/IniFile.h"
#include "common/qt/QtMainThread.h"
#include "common/runtime/EventLog.h"
#include "emulator/core/memory/InputTables.h"
#include "emulator/core/memory/SlaveMemory.h"
#include "emulator/core/script/DefaultScript.h"
#include "emulator/gui/ScriptFrm.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <Qsci/qsciscintilla.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Qt reports both Shift keys as Qt::Key_Shift, so only the native key symbol tells the left one
// from the right.
constexpr quint32 LeftShiftKeysym = 0xffe1;
constexpr quint32 RightShiftKeysym = 0xffe2;

// A stopped emulator's script host and the window over it.
struct TScriptFrmFixture : testing::Test {
    // The order of the members matters: Tables is built from Memory and Inputs, and Host from
    // Tables, EventLog and MainThread. They are destroyed in reverse, so the host goes before what
    // it was built from.
    TQtMainThread MainThread;
    TSlaveMemory Memory;
    TSlaveMemory Inputs;
    TSlaveTables Tables { Memory, Inputs };
    TEventLog EventLog { "start" };
    TScriptHost Host { Tables, EventLog, MainThread, [] { return false; } };
    TEmulatorSettings Settings;
    // Starts as the example script. The window is given this string and Settings, and the tests
    // read both again after a click to see what was stored.
    std::string ScriptText = DefaultScript();
    TTempFolder Folder;
    // Lies in the fixture's own temporary folder, so that each test starts without a stored
    // placement. Folder has to be declared before it.
    const std::string SettingsFile = Folder / "Regsim.ini";

    TScriptFrmFixture() { Memory.FillRegisters(true, 0); }

    // Opens the window with show() and not exec(), so the test goes on while it is open. The
    // caller owns the window, which is destroyed at the end of the test's scope, before the
    // fixture's members.
    std::unique_ptr<TScriptFrm> Show(QWidget* Owner = nullptr)
    {
        auto frm = std::make_unique<TScriptFrm>(Host, ScriptText, Settings, SettingsFile, Owner);
        frm->show();
        return frm;
    }

    static void SetScript(TScriptFrm& Frm, const char* Text) { Frm.SourceEditor->setText(QString::fromUtf8(Text)); }
    // A Shift key as the X11 platform reports it, with its key symbol (0: none, as on the
    // offscreen platform) and scan code; QTest cannot give a key event native codes.
    static void ShiftKey(TScriptFrm& Frm, QEvent::Type Type, quint32 Keysym)
    {
        const quint32 scanCode = Keysym == LeftShiftKeysym ? 50 : Keysym == RightShiftKeysym ? 62 : 0;
        // The modifiers are those in force after the event: Shift on a press, none on a release.
        QKeyEvent event(
            Type, Qt::Key_Shift, Type == QEvent::KeyPress ? Qt::ShiftModifier : Qt::NoModifier, scanCode, Keysym, 0);
        // sendEvent delivers before it returns, so the event can live on the stack.
        QApplication::sendEvent(Frm.SourceEditor, &event);
    }
    // Holds the left Shift key around a click on "Ok". The press goes to the editor first, because
    // the modifier of the click alone does not say which Shift key is down. The release leaves no
    // key held for a later click.
    static void TestRunClick(TScriptFrm& Frm)
    {
        ShiftKey(Frm, QEvent::KeyPress, LeftShiftKeysym);
        QTest::mouseClick(Frm.SaveBtn, Qt::LeftButton, Qt::ShiftModifier);
        ShiftKey(Frm, QEvent::KeyRelease, LeftShiftKeysym);
    }
    static void OkClick(TScriptFrm& Frm) { QTest::mouseClick(Frm.SaveBtn, Qt::LeftButton); }
    // The editor reports caret moves as it updates its display.
    static testing::AssertionResult CaretShown(TScriptFrm& Frm, const char* Text)
    {
        // Polls for up to two seconds, processing events meanwhile, and on failure reports the
        // text that the label really has.
        if (QTest::qWaitFor([&] { return Frm.CaretLabel->text() == Text; }, 2000))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << Frm.CaretLabel->text().toStdString();
    }
};

} // namespace

TEST_F(TScriptFrmFixture, ShownWithTheScriptAndItsSwitch)
{
    Settings.ScriptEnabled = true;
    auto frm = Show();
    EXPECT_EQ(frm->windowTitle(), "Script program");
    EXPECT_EQ(frm->SourceEditor->text().toStdString(), DefaultScript());
    EXPECT_TRUE(frm->ScriptEnableCB->isChecked());
    EXPECT_EQ(frm->StatusPanel->text(), "");
    // Column and line are both counted from 0.
    EXPECT_EQ(frm->CaretLabel->text(), "X:0 Y:0");
    EXPECT_EQ(frm->SourceEditor->marginWidth(0), 30);
    for (const char* name : { "SourceEditor", "StatusPanel", "ScriptEnableCB", "SaveBtn", "CaretLabel" })
        EXPECT_NE(frm->findChild<QWidget*>(name), nullptr) << name;
}

TEST_F(TScriptFrmFixture, HighlightsLuaInTheWindowsColours)
{
    auto frm = Show();
    QsciScintilla* editor = frm->SourceEditor;
    const char* script = "-- note\n$debug\nlocal s = 'txt' .. [[long]]\nx = 42\n";
    SetScript(*frm, script);
    // Styles the whole text at once (-1 is its end). Scintilla otherwise styles as it needs to
    // paint, and the styles read below might not be set yet.
    editor->SendScintilla(QsciScintilla::SCI_COLOURISE, 0, -1);
    const QColor text = editor->palette().color(QPalette::Text);
    const QColor navy(0x00, 0x00, 0x80);
    const QColor blue(0x00, 0x00, 0xFF);
    struct TStyleCase {
        const char* Word;
        QColor Colour;
        bool Italic;
        bool Bold;
    };
    for (const TStyleCase& word : std::initializer_list<TStyleCase> {
             { "note", navy, true, false },
             { "$debug", QColor(0x00, 0x80, 0x00), false, false },
             { "local", text, false, true },
             { "s", text, false, false },
             { "'txt'", blue, false, false },
             { "[[long]]", blue, false, false },
             { "42", navy, false, false },
             { "=", text, false, false },
         }) {
        // find takes the first occurrence, so a word must not turn up earlier inside another one.
        // The first "s" of the script is indeed the variable's name, and the first "=" the one
        // after it.
        const auto offset = std::string(script).find(word.Word);
        const auto style = editor->SendScintilla(QsciScintilla::SCI_GETSTYLEAT, static_cast<unsigned long>(offset));
        // Scintilla keeps colours as 0xBBGGRR.
        const auto fore = editor->SendScintilla(QsciScintilla::SCI_STYLEGETFORE, style);
        EXPECT_EQ(QColor(fore & 0xFF, (fore >> 8) & 0xFF, (fore >> 16) & 0xFF), word.Colour) << word.Word;
        EXPECT_EQ(editor->SendScintilla(QsciScintilla::SCI_STYLEGETITALIC, style) != 0, word.Italic) << word.Word;
        // The editor passes Qt's font weight on negated.
        const auto weight = std::abs(editor->SendScintilla(QsciScintilla::SCI_STYLEGETWEIGHT, style));
        EXPECT_EQ(weight >= QFont::DemiBold, word.Bold) << word.Word;
        const auto back = editor->SendScintilla(QsciScintilla::SCI_STYLEGETBACK, style);
        EXPECT_EQ(QColor(back & 0xFF, (back >> 8) & 0xFF, (back >> 16) & 0xFF), editor->palette().color(QPalette::Base))
            << word.Word;
        // The size comes in hundredths of a point and a point is 1/72 inch: at 96 dpi, 975 gives
        // 9.75 * 96 / 72 = 13 pixels.
        const double pixels = editor->SendScintilla(QsciScintilla::SCI_STYLEGETSIZEFRACTIONAL, style) / 100.0
            * editor->logicalDpiY() / 72.0;
        EXPECT_NEAR(pixels, 13, 0.5) << word.Word;
    }
    EXPECT_EQ(editor->edgeMode(), QsciScintilla::EdgeNone);
}

TEST_F(TScriptFrmFixture, CaretLabelFollowsTheCaret)
{
    auto frm = Show();
    SetScript(*frm, "abc\nhello world\nxy\n");
    frm->SourceEditor->setCursorPosition(1, 7);
    EXPECT_TRUE(CaretShown(*frm, "X:7 Y:1"));
    frm->SourceEditor->setFocus();
    QTest::keyClick(frm->SourceEditor, Qt::Key_Down);
    QTest::keyClick(frm->SourceEditor, Qt::Key_End);
    EXPECT_TRUE(CaretShown(*frm, "X:2 Y:2"));
}

TEST_F(TScriptFrmFixture, CompileErrorKeepsTheWindowOpenMarkingItsLineWithTheCaretAtItsToken)
{
    auto frm = Show();
    // The second line has its second "=" at column 12, counted from 0: two spaces, "local" at 2,
    // "x" at 8, the first "=" at 10.
    SetScript(*frm, "function main()\n  local x = = 1\nend\n");
    frm->ScriptEnableCB->setChecked(true);
    // A widget has the focus only in an active window, so the focus check below depends on this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frm.get()));
    // Takes the focus away from the editor, so that finding it there afterwards shows that the
    // failed check moved it.
    frm->SaveBtn->setFocus();
    OkClick(*frm);
    EXPECT_TRUE(frm->isVisible());
    // The status starts with the kind of failure: "1: " for text that does not compile, and in the
    // test runs below "2: " for a missing main and "3: " for an error while running. The line
    // number in the message counts from 1, unlike the caret label's.
    EXPECT_TRUE(frm->StatusPanel->text().startsWith("1: ")) << frm->StatusPanel->text().toStdString();
    EXPECT_TRUE(frm->StatusPanel->text().contains("2:")) << "names the line";
    EXPECT_TRUE(CaretShown(*frm, "X:12 Y:1")) << "at the second '='";
    // markersAtLine gives a bit mask with one bit for each marker number. Equality also rules out
    // other markers on the line.
    EXPECT_EQ(frm->SourceEditor->markersAtLine(1), 1 << TScriptFrm::ErrorMarker);
    EXPECT_EQ(frm->SourceEditor->markersAtLine(0), 0);
    EXPECT_FALSE(frm->SourceEditor->hasSelectedText());
    EXPECT_TRUE(frm->SourceEditor->hasFocus());
    // The box is ticked, yet the setting stays off because the check failed.
    EXPECT_FALSE(Settings.ScriptEnabled);
    // The text checked is the project's text now, error or not.
    EXPECT_EQ(ScriptText, "function main()\n  local x = = 1\nend\n");
    // Mended, the mark goes.
    frm->SourceEditor->setText("function main()\n  local x = 1\nend\n");
    EXPECT_EQ(frm->SourceEditor->markersAtLine(1), 0);
}

TEST_F(TScriptFrmFixture, OkChecksAndClosesSettingTheSwitch)
{
    auto frm = Show();
    SetScript(*frm, "function main()\n  return 1\nend\n");
    frm->ScriptEnableCB->setChecked(true);
    OkClick(*frm);
    EXPECT_FALSE(frm->isVisible());
    EXPECT_EQ(frm->result(), QDialog::Accepted);
    EXPECT_TRUE(Settings.ScriptEnabled);
    EXPECT_EQ(ScriptText, "function main()\n  return 1\nend\n");
    // The log has one line from the start, so a count of 1 means that "Ok" compiled the script
    // without running it.
    EXPECT_TRUE(EventLog.Lines().size() == 1) << "nothing ran";
}

TEST_F(TScriptFrmFixture, OneLineIsTakenUncheckedAndLeavesTheSwitch)
{
    auto frm = Show();
    // A text of a single line is stored as it is and the window closes, although this one would
    // not compile. Without a check the ticked box is not taken over either.
    SetScript(*frm, "this is not Lua");
    frm->ScriptEnableCB->setChecked(true);
    OkClick(*frm);
    EXPECT_FALSE(frm->isVisible());
    EXPECT_EQ(ScriptText, "this is not Lua");
    EXPECT_FALSE(Settings.ScriptEnabled);
}

TEST_F(TScriptFrmFixture, CloseBoxDropsTheEdits)
{
    auto frm = Show();
    SetScript(*frm, "function main()\nend\n");
    frm->ScriptEnableCB->setChecked(true);
    // Neither the edited text nor the ticked box may reach the project; both are stored by the
    // buttons alone.
    frm->close();
    EXPECT_FALSE(frm->isVisible());
    EXPECT_EQ(ScriptText, DefaultScript());
    EXPECT_FALSE(Settings.ScriptEnabled);
}

TEST_F(TScriptFrmFixture, TestRunShowsTheResultAndStaysOpen)
{
    struct TRunCase {
        const char* Script;
        const char* Status;
        bool Enabled; // ScriptEnabled afterwards, the box being checked
    };
    // A run that succeeds shows what main returned and stores the ticked box; one that fails shows
    // its error and leaves the setting off. A null Script keeps the text the window opens with.
    // That row comes first, while ScriptText is still the example and no other row's text can have
    // replaced it.
    for (const TRunCase& run : std::initializer_list<TRunCase> {
             { nullptr, "True", true }, // the example returns at once: Terminated holds
             { "function main()\n  return 2.5\nend\n", "2.5", true },
             { "function main()\n  x = nil .. 1\nend\n", "3: ", false },
             { "function Other()\nend\n", "2: ", false },
         }) {
        // Left Shift with "Ok", and the "Test run" button, do the same.
        for (const bool button : { false, true }) {
            // Reset for each round, as a run that succeeded before has switched it on.
            Settings.ScriptEnabled = false;
            auto frm = Show();
            if (run.Script)
                SetScript(*frm, run.Script);
            frm->ScriptEnableCB->setChecked(true);
            if (button)
                QTest::mouseClick(frm->TestRunBtn, Qt::LeftButton);
            else
                TestRunClick(*frm);
            // The button is disabled during a run, so its return marks the end, whether the run
            // succeeded or failed.
            EXPECT_TRUE(QTest::qWaitFor([&] { return frm->SaveBtn->isEnabled(); }, 5000));
            EXPECT_TRUE(frm->TestRunBtn->isEnabled());
            EXPECT_TRUE(frm->isVisible());
            EXPECT_TRUE(frm->StatusPanel->text().startsWith(run.Status)) << frm->StatusPanel->text().toStdString();
            EXPECT_EQ(Settings.ScriptEnabled, run.Enabled) << run.Status << " button " << button;
        }
    }
}

TEST_F(TScriptFrmFixture, OnlyTheLeftShiftKeyAsksForATestRun)
{
    enum TThen { StillHeld, LetGo, OtherApplicationActive };
    // One way of holding Shift around a click on "Ok". A test run needs all of it together: the
    // left key's symbol seen on the press, no release and no loss of the keyboard since, and Shift
    // in the click itself. Every other mix has to act as a plain "Ok".
    struct TShiftCase {
        const char* Name;
        quint32 Pressed; // key symbol of the Shift key pressed before the click
        TThen Then; // what happened between the press and the click
        Qt::KeyboardModifiers Click;
        bool TestRun;
    };
    for (const TShiftCase& shift : std::initializer_list<TShiftCase> {
             { "Left", LeftShiftKeysym, StillHeld, Qt::ShiftModifier, true },
             { "Right", RightShiftKeysym, StillHeld, Qt::ShiftModifier, false },
             { "WithoutNativeCodes", 0, StillHeld, Qt::ShiftModifier, false },
             { "LeftLetGoRightHeld", LeftShiftKeysym, LetGo, Qt::ShiftModifier, false },
             // The left one's release went to another application: what tells is the
             // click without Shift, or the keyboard having gone elsewhere.
             { "LeftReleaseMissed", LeftShiftKeysym, StillHeld, Qt::NoModifier, false },
             { "LeftReleasedElsewhereRightHeld", LeftShiftKeysym, OtherApplicationActive, Qt::ShiftModifier, false },
         }) {
        SCOPED_TRACE(shift.Name);
        auto frm = Show();
        frm->ScriptEnableCB->setChecked(true);
        Settings.ScriptEnabled = false;
        ShiftKey(*frm, QEvent::KeyPress, shift.Pressed);
        if (shift.Then == LetGo)
            ShiftKey(*frm, QEvent::KeyRelease, shift.Pressed);
        if (shift.Then == OtherApplicationActive) {
            // Sent straight to the application object, this tells the window that the keyboard
            // went elsewhere, without a second program being needed.
            QApplicationStateChangeEvent inactive(Qt::ApplicationInactive);
            QApplication::sendEvent(qApp, &inactive);
        }
        QTest::mouseClick(frm->SaveBtn, Qt::LeftButton, shift.Click);
        EXPECT_TRUE(QTest::qWaitFor([&] { return frm->SaveBtn->isEnabled(); }, 5000));
        EXPECT_EQ(frm->isVisible(), shift.TestRun);
        // Rejected is the result a QDialog has before it is finished, so it shows that the test
        // run did not close the window.
        EXPECT_EQ(frm->result(), shift.TestRun ? QDialog::Rejected : QDialog::Accepted);
        if (shift.TestRun) {
            EXPECT_EQ(frm->StatusPanel->text(), "True");
        }
        // The example script passes both ways, so the ticked box is stored after a test run as
        // well as after "Ok".
        EXPECT_TRUE(Settings.ScriptEnabled);
    }
}

TEST_F(TScriptFrmFixture, EndlessTestRunIsEndedFromTheWindow)
{
    auto frm = Show();
    SetScript(*frm, "function main()\n  while true do end\nend\n");
    bool endAsked = false;
    // Fires while the script is still looping, which works only if the window goes on handling
    // events during a run. The window must then refuse a second start and further typing, and Esc
    // must end the run and not close the window.
    QTimer::singleShot(200, frm.get(), [&] {
        EXPECT_FALSE(frm->SaveBtn->isEnabled());
        EXPECT_TRUE(frm->SourceEditor->isReadOnly());
        endAsked = true;
        QTest::keyClick(frm.get(), Qt::Key_Escape);
    });
    // Should the window never get its turn, the run still ends and the test fails.
    QTimer::singleShot(10000, frm.get(), [&] { Host.AbortRun(); });
    const auto start = std::chrono::steady_clock::now();
    TestRunClick(*frm);
    // The limits are staggered: Esc should end the run soon after 200 ms, the fallback would at 10
    // s, and this wait lasts 15 s. The bound of 5 s below therefore fails if it was the fallback
    // that ended the run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return frm->SaveBtn->isEnabled(); }, 15000));
    EXPECT_TRUE(endAsked);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(frm->StatusPanel->text(), "Test run ended");
    EXPECT_TRUE(frm->isVisible());
    EXPECT_FALSE(frm->SourceEditor->isReadOnly());

    // Once ended, Esc closes the window as usual.
    QTest::keyClick(frm.get(), Qt::Key_Escape);
    EXPECT_FALSE(frm->isVisible());
}

TEST_F(TScriptFrmFixture, PlacementIsStoredOnCloseAndRestored)
{
    {
        auto frm = Show();
        frm->resize(520, 400);
        frm->move(40, 60);
        frm->close();
    }
    // Stored as left, top, right and bottom: 40 + 520 = 560 and 60 + 400 = 460. The block around
    // the first window destroys it before the second one opens and reads this.
    EXPECT_EQ(TIniFile(SettingsFile).ReadString("ScriptFrm", "NormPos", ""), "40,60,560,460");
    auto frm = Show();
    EXPECT_EQ(frm->size(), QSize(520, 400));
    EXPECT_EQ(frm->pos(), QPoint(40, 60));
}

TEST_F(TScriptFrmFixture, PlacedOverItsOwnerWhenNoPlacementFitsItsScreen)
{
    QWidget owner;
    owner.setGeometry(120, 90, 300, 200);
    owner.show();
    // Taken once the owner is shown, and with its frame, as the script window's own centre is
    // below.
    const QPoint ownerCentre = owner.frameGeometry().center();
    {
        auto frm = Show(&owner); // nothing stored yet
        // Allows a pixel or so in each direction, since halving odd sizes rounds.
        EXPECT_LE((frm->frameGeometry().center() - ownerCentre).manhattanLength(), 2);
        // Puts the window wholly beyond the bottom right corner of the owner's screen, and closing
        // it stores that placement. The next window thus finds one that it has to turn down.
        frm->move(owner.screen()->geometry().bottomRight() + QPoint(500, 500));
        frm->close();
    }
    auto frm = Show(&owner); // stored off the owner's screen
    EXPECT_LE((frm->frameGeometry().center() - ownerCentre).manhattanLength(), 2);
}
