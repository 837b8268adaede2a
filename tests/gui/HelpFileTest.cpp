// F1 help: the file named by the program and its language, looked for beside the
// executable and then in the installed data folder, opened in the desktop's browser; the
// logo panel opens its page there too.
#include "GuiTestSupport.h"

#include "common/qt/HelpFile.h"
#include "common/qt/LogoPanel.h"
#include "common/runtime/EventLog.h"
#include "emulator/core/memory/InputTables.h"
#include "emulator/gui/ScriptFrm.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QMessageBox>
#include <Qsci/qsciscintilla.h>

#include <gmock/gmock.h>

namespace {

// An F1 press as the window system delivers it, with a time stamp of its own (QTest
// gives none, so its presses would all look like one).
void PressF1(QWidget* Target, quint64 Timestamp)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    press.setTimestamp(Timestamp);
    // sendEvent delivers the press directly and returns once it has been handled, so the event can
    // live on the stack and a test can check the outcome on its next line.
    QApplication::sendEvent(Target, &press);
}

// Takes the URLs the desktop would open.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    // Qt finds the handler by slot name, so Open has to stay a slot under exactly this name and
    // the class needs its Q_OBJECT. From here on, openUrl calls for "file" URLs land in Opened and
    // no browser starts.
    TUrlCatcher() { QDesktopServices::setUrlHandler("file", this, "Open"); }
    // The handler is registered for the whole process, so it is taken back here; the tests that
    // follow get the desktop's normal handling again.
    ~TUrlCatcher() override { QDesktopServices::unsetUrlHandler("file"); }
    std::vector<QUrl> Opened;

public slots:
    void Open(const QUrl& Url) { Opened.push_back(Url); }
};

} // namespace

TEST(HelpFile, NamedByProgramAndLanguageBesideTheExecutableThenInstalled)
{
    // The second path is built from the parent of the executable's folder: /opt/regsim/bin gives
    // /opt/regsim and then share/doc/regsim below it. The order counts, because the first existing
    // file wins.
    EXPECT_EQ(HelpFileCandidates("/opt/regsim/bin", "regsim", "DEU"),
        (std::vector<std::filesystem::path> {
            "/opt/regsim/bin/regsim_DEU.html", "/opt/regsim/share/doc/regsim/regsim_DEU.html" }));
}

TEST(HelpFile, OpensTheFirstThatExistsInTheBrowser)
{
    TTempFolder folder;
    std::filesystem::create_directories(folder.Path() / "bin");
    std::filesystem::create_directories(folder.Path() / "share/doc/regsim");
    const auto candidates = HelpFileCandidates(folder.Path() / "bin", "regsim", "ENG");
    // Only the installed copy exists at first, so the search has to pass over the missing
    // candidates[0] and go on to candidates[1].
    PutFile(candidates[1], "<html></html>");
    TUrlCatcher catcher;
    OpenHelpFile(candidates);
    ASSERT_EQ(catcher.Opened.size(), 1u);
    EXPECT_EQ(catcher.Opened[0].toLocalFile().toStdString(), candidates[1].string());
    // Now both files exist. The same list gives the other result, which shows that existence is
    // checked at each call and not remembered.
    PutFile(candidates[0], "<html></html>");
    OpenHelpFile(candidates);
    EXPECT_EQ(catcher.Opened.back().toLocalFile().toStdString(), candidates[0].string());
}

TEST_F(TMainFrmTest, F1AnywhereReportsAMissingHelpFileWithItsPath)
{
    const THelpKey help("ENG");
    NewProject();
    QString reported;
    // The watch must be running before the key is pressed: the message box blocks inside keyClick,
    // and only the timer can read its text and close it.
    auto answer = OnNextModal([&](QWidget* modal) {
        reported = static_cast<QMessageBox*>(modal)->text();
        modal->close();
    });
    // The focus goes to the table inside the window, so the test covers F1 pressed in a child
    // widget and not just in the window itself.
    Frm->RegistersWordSGrid()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    EXPECT_THAT(reported.toStdString(), ::testing::HasSubstr(help.Candidates().front().string()));
    EXPECT_THAT(reported.toStdString(), ::testing::HasSubstr("gui_tests_ENG.html"));
}

TEST_F(TMainFrmTest, F1WithoutABrowserNamesTheManualInAMessageBox)
{
    // No program on the path can show a page, and none is named.
    const TTempFolder emptyBin;
    setenv("PATH", emptyBin.Path().c_str(), 1);
    for (const char* name : { "BROWSER", "DEFAULT_BROWSER" })
        unsetenv(name);
    const std::vector<std::filesystem::path> candidates { Folder / "regsim_ENG.html" };
    // The manual does exist here, so the message can only be about the browser, unlike the missing
    // file of the test before.
    PutFile(candidates[0], "<html></html>");
    const THelpKey help(candidates);
    QString reported;
    auto answer = OnNextModal([&](QWidget* modal) {
        reported = static_cast<QMessageBox*>(modal)->text();
        modal->close();
    });
    PressF1(Frm.get(), 1);
    EXPECT_EQ(reported.toStdString(), "No browser to show the manual; it is here: " + candidates[0].string());
}

TEST_F(TMainFrmTest, LogoClickOpensItsPage)
{
    // The file is not created: the panel only hands the URL on, and the catcher takes it.
    const QUrl page = QUrl::fromLocalFile((Folder / "regsim_ENG.html").c_str());
    auto* logo = Frm->findChild<TLogoPanel*>("Logo");
    ASSERT_NE(logo, nullptr);
    logo->SetPage(page);
    TUrlCatcher catcher;
    QTest::mouseClick(logo, Qt::LeftButton, {}, QPoint(logo->width() / 2, logo->height() / 2));
    EXPECT_EQ(catcher.Opened, std::vector<QUrl> { page });
    EXPECT_EQ(logo->toolTip(), page.toString());
}

TEST(HelpFile, F1InTheScriptWindowOpensItsSectionOfTheManual)
{
    TTempFolder folder;
    const std::vector<std::filesystem::path> candidates { folder / "regsim_ENG.html" };
    PutFile(candidates[0], "<html></html>");
    const THelpKey help(candidates);
    TUrlCatcher catcher;
    TQtMainThread mainThread;
    TSlaveMemory memory;
    TSlaveMemory inputs;
    const TSlaveTables tables { memory, inputs };
    TEventLog log("start");
    TScriptHost host(tables, log, mainThread, [] { return false; });
    TEmulatorSettings settings;
    std::string scriptText;
    QWidget other;
    other.show();
    // The window is built over host, scriptText and settings, so it is declared after them and is
    // destroyed before them.
    TScriptFrm frm(host, scriptText, settings, folder / "Regsim.ini");
    frm.show();

    PressF1(frm.SourceEditor, 1);
    ASSERT_EQ(catcher.Opened.size(), 1u);
    EXPECT_EQ(catcher.Opened[0].toLocalFile().toStdString(), candidates[0].string());
    // toLocalFile leaves the fragment out, so the section needs a check of its own.
    EXPECT_EQ(catcher.Opened[0].fragment(), "script-window");
    // A window that names no section opens the manual at its start.
    PressF1(&other, 2);
    ASSERT_EQ(catcher.Opened.size(), 2u);
    EXPECT_FALSE(catcher.Opened[1].hasFragment());

    // The fragment works only if the manual has an element with that id; both translations have to
    // keep it, or the browser would stay at the top of the page.
    for (const char* language : { "ENG", "DEU" })
        EXPECT_THAT(FileBytes(std::string(REGSIM_SOURCE_DIR "/help/regsim_") + language + ".html"),
            ::testing::HasSubstr("id=\"script-window\""))
            << language;
}

#include "HelpFileTest.moc"
