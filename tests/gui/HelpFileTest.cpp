// F1 help: the file named by the program and its language, looked for beside the
// executable and then in the installed data folder, opened in the desktop's browser.
#include "GuiTestSupport.h"

#include "common/qt/HelpFile.h"

#include <QDesktopServices>
#include <QMessageBox>

#include <gmock/gmock.h>

namespace {

// Takes the URLs the desktop would open.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    TUrlCatcher() { QDesktopServices::setUrlHandler("file", this, "Open"); }
    ~TUrlCatcher() override { QDesktopServices::unsetUrlHandler("file"); }
    std::vector<QUrl> Opened;

public slots:
    void Open(const QUrl& Url) { Opened.push_back(Url); }
};

} // namespace

TEST(HelpFile, NamedByProgramAndLanguageBesideTheExecutableThenInstalled)
{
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
    PutFile(candidates[1], "<html></html>");
    TUrlCatcher catcher;
    OpenHelpFile(candidates);
    ASSERT_EQ(catcher.Opened.size(), 1u);
    EXPECT_EQ(catcher.Opened[0].toLocalFile().toStdString(), candidates[1].string());
    PutFile(candidates[0], "<html></html>");
    OpenHelpFile(candidates);
    EXPECT_EQ(catcher.Opened.back().toLocalFile().toStdString(), candidates[0].string());
}

TEST_F(TMainFrmTest, F1AnywhereReportsAMissingHelpFileWithItsPath)
{
    const THelpKey help("ENG");
    NewProject();
    QString reported;
    auto answer = OnNextModal([&](QWidget* modal) {
        reported = static_cast<QMessageBox*>(modal)->text();
        modal->close();
    });
    Frm->RegistersWordSGrid()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    EXPECT_THAT(reported.toStdString(), ::testing::HasSubstr(help.Candidates().front().string()));
    EXPECT_THAT(reported.toStdString(), ::testing::HasSubstr("gui_tests_ENG.html"));
}

#include "HelpFileTest.moc"
