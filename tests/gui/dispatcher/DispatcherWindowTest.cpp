/*
 * Drives the dispatcher's main window as a user would, through its actions, grid editors and
 * dialogs, and checks the outcome in the widgets, the unit table and the files written. Most tests
 * share a fixture that opens a fresh window over a temporary folder. Modal dialogs are answered by
 * handlers set up before the click that opens them. An edited row goes from the cell editor into
 * the table only when it is posted, by the navigator's button or by leaving the row, and tests
 * look on both sides of that step. The fleet tests start shell scripts in place of the emulator.
 */
#include "ModalDialog.h"
#include "ProgramImageChecks.h"
#include "ToolBarChecks.h"

#include "common/base/Version.h"
#include "common/files/TextFile.h"
#include "common/qt/LogView.h"
#include "common/qt/LogoPanel.h"
#include "common/qt/QtMainThread.h"
#include "common/qt/SpinField.h"
#include "dispatcher/gui/ConfigFrm.h"
#include "dispatcher/gui/MainFrm.h"
#include "dispatcher/gui/UnitGrid.h"
#include "dispatcher/gui/UnitGridModel.h"
#include "support/LoopbackClient.h"
#include "support/TempFolder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Gives each test its own window, recent list and folder, with short names for the parts that the
// tests reach into.
class DispatcherWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Recent = std::make_unique<TRecentList>("Regrelay", Folder.Path());
        Frm = std::make_unique<TMainFrm>(MainThread, *Recent, QUrl());
        Frm->show();
        // Editor() looks for the focus widget, and Qt reports none while no window of the program
        // is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Frm.get()));
    }

    void TearDown() override
    {
        // A test may end with unsaved changes, and a question that nobody answers would hold up
        // the run.
        Frm->CloseUnasked();
        Frm.reset();
    }

    QAction* Action(const char* Name) const { return Frm->findChild<QAction*>(Name); }
    TUnitGrid* Grid() const { return Frm->CsvDBGrid(); }
    QAbstractItemModel* Model() const { return Grid()->model(); }
    TUnitTable& Table() { return Frm->Dispatcher().Table; }
    // Gives an empty text while the grid is detached from the table.
    QString Title(int Column) const { return Model()->headerData(Column, Qt::Horizontal, Qt::DisplayRole).toString(); }
    QString Shown(int Row, int Column) const { return Model()->index(Row, Column).data().toString(); }
    void Click(const char* NavButton) { Frm->findChild<QToolButton*>(NavButton)->click(); }

    /// Lets queued work (leaving a row, re-sorting) run.
    static void Settle()
    {
        // Handling one event may queue another, so a single pass could stop halfway through a
        // chain.
        for (int round = 0; round < 5; ++round)
            QApplication::processEvents();
    }

    /// The editor open on the current cell: the focus widget or the editor holding it.
    template <class TEditor> static TEditor* Editor()
    {
        // The editor may open through queued work, so that has to run before the focus is looked
        // at.
        Settle();
        QWidget* widget = QApplication::focusWidget();
        // The focus may lie on a part inside the editor, such as the line edit of a TConfigEdit,
        // so the search climbs through the parents.
        while (widget && !qobject_cast<TEditor*>(widget))
            widget = widget->parentWidget();
        // A failure here does not end the test. The cast of a null pointer gives null, which the
        // caller can check.
        EXPECT_NE(widget, nullptr) << "no editor has the focus";
        return qobject_cast<TEditor*>(widget);
    }

    /// Types Text into the unit editor of Row.
    void TypeUnit(int Row, const char* Text)
    {
        // Row counts in the order shown. The typed text is left in the editor and not posted, so
        // the caller decides how the row is left.
        Grid()->GoToCell(Row, UnitCol);
        auto* unitEdit = Editor<TSpinField>();
        ASSERT_NE(unitEdit, nullptr);
        unitEdit->selectAll();
        QTest::keyClick(unitEdit, Qt::Key_Delete);
        QTest::keyClicks(unitEdit, Text);
    }

    /// Opens a project with Rows ("unit,path" lines) through the recent-list path.
    void OpenProject(const std::string& Rows)
    {
        // Port 0 lets the system pick a free front port. An emulator's port is the redirect port
        // plus its unit, so unit 1 gets 47101.
        PutFile(Folder / "p.RRLY", "[Dispatch]\r\nTcpIpPort=0\r\nRedirectIPPort=47100\r\n");
        PutFile(Folder / "p.RRLY-D", Rows);
        // The path goes without an extension; settings and rows lie beside each other as p.RRLY
        // and p.RRLY-D.
        Frm->OpenRecent(Folder / "p");
        ASSERT_TRUE(Action("CloseMenu")->isEnabled());
    }

    /// The tool-bar commands that accept input, in tool-bar order.
    std::vector<std::string> EnabledCommands() const
    {
        std::vector<std::string> enabled;
        for (const char* name : { "OpenMenu", "CloseMenu", "SaveMenu", "NewMenu", "ConfigMenu", "RunMenu", "StopMenu" })
            if (Action(name)->isEnabled())
                enabled.push_back(name);
        return enabled;
    }

    // The units in the order of the table itself, whereas Shown() reads what the grid displays.
    // Comparing both shows whether they agree.
    std::vector<std::string> Units() const
    {
        std::vector<std::string> units;
        for (const TUnitRow& row : Frm->Dispatcher().Table.Rows())
            units.push_back(UnitText(row.Unit));
        return units;
    }

    // Frm is built on MainThread and Recent, so it stands last and is destroyed before them.
    TTempFolder Folder;
    TQtMainThread MainThread;
    std::unique_ptr<TRecentList> Recent;
    std::unique_ptr<TMainFrm> Frm;
};

TEST_F(DispatcherWindowTest, StartUpEnablesOnlyOpenAndNewAndShowsAnEmptyUntitledGrid)
{
    // Nothing is open yet, so the commands that need a project are off.
    EXPECT_EQ(EnabledCommands(), (std::vector<std::string> { "OpenMenu", "NewMenu" }));
    EXPECT_FALSE(Frm->findChild<QWidget*>("TablePanel")->isEnabled());
    EXPECT_EQ(Model()->rowCount(), 0);
    EXPECT_EQ(Title(UnitCol), "");
    EXPECT_EQ(Frm->windowTitle(), QString("Regrelay [v%1.%2]").arg(REGSIM_VERSION_MAJOR).arg(REGSIM_VERSION_MINOR));
    EXPECT_EQ(Frm->LogMemo()->toPlainText(), "Regrelay: Modbus unit dispatcher");
    EXPECT_FALSE(Frm->LogMemo()->ViewRequestMenu()->isChecked());
    // The window cannot be made smaller than it starts.
    EXPECT_EQ(Frm->minimumSize(), Frm->size());
    EXPECT_EQ(Grid()->horizontalHeader()->sortIndicatorSection(), UnitCol);
    EXPECT_EQ(Grid()->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
}

TEST_F(DispatcherWindowTest, ToolBarButtonsCarryTheirHintsWithSeparatorsAfterNewAndConfiguration)
{
    QStringList shown;
    for (QAction* action : Frm->findChild<QToolBar*>("ToolBar")->actions()) {
        if (action->isSeparator()) {
            // Separators go into the same list as the hints, so one comparison checks wording,
            // order and grouping.
            shown << "|";
            continue;
        }
        // A button's object name is that of its action with "Btn" added.
        auto* button = Frm->findChild<QToolButton*>(action->objectName() + "Btn");
        ASSERT_NE(button, nullptr) << action->objectName().toStdString();
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
        // The buttons show icons alone, so the caption and hint must reach a screen reader through
        // these two properties.
        EXPECT_EQ(button->accessibleName(), action->text());
        EXPECT_EQ(button->accessibleDescription(), action->toolTip());
        shown << action->toolTip();
    }
    EXPECT_EQ(shown.join(", "),
        "Open project (Ctrl+O), Close project (Ctrl+W), Save project (Ctrl+S), New project (Ctrl+N), |, "
        "Configuration (Ctrl+,), |, Run emulators (F9), Stop emulators (Ctrl+F2)");
}

// Run at the scale factor of the screen and, by a test of its own, at 2.
TEST(DispatcherToolBar, EveryCommandShowsAtTheDefaultSizeInEnglishAndGerman)
{
    // The helper makes its own main thread object and windows, one for each language, so this test
    // does without the fixture.
    ExpectToolBarFitsInBothLanguages<TMainFrm>("regrelay", "Regrelay", QSize(520, 400));
}

TEST_F(DispatcherWindowTest, ToolBarWindowAndLogoShowOurImages)
{
    QStringList shown;
    for (QAction* action : Frm->findChild<QToolBar*>("ToolBar")->actions())
        if (!action->isSeparator())
            shown << ImageShownBy(action->icon());
    // The emulator's images, where the command is the same.
    EXPECT_EQ(shown.join(" "),
        "regsim-open.svg regsim-close.svg regsim-save.svg regsim-new.svg regsim-config.svg regsim-run.svg "
        "regsim-stop.svg");
    EXPECT_EQ(ImageShownBy(Frm->windowIcon()), "regrelay.svg");
    auto* logo = Frm->findChild<TLogoPanel*>("Logo");
    ASSERT_NE(logo, nullptr);
    // A lower bound instead of an exact count, as the number of pixels depends on the scale the
    // logo is drawn at.
    EXPECT_GT(PixelsOf(*logo, QColor(0x2d5f2e)), 100) << "the icon's green tile";
    EXPECT_EQ(logo->accessibleName(), "Regrelay");
}

TEST_F(DispatcherWindowTest, NewShowsOneTitledRowAndRunWaitsUntilItIsPosted)
{
    Action("NewMenu")->trigger();
    // The row is already there to be edited, but it does not count for Run until it is posted.
    EXPECT_EQ(Model()->rowCount(), 1);
    EXPECT_EQ(Title(UnitCol), "Unit");
    EXPECT_EQ(Title(ConfigFileCol), "Configuration file");
    EXPECT_TRUE(Action("NewMenu")->isEnabled());
    EXPECT_FALSE(Action("RunMenu")->isEnabled());

    TypeUnit(0, "7");
    // The 7 is still only in the editor.
    EXPECT_FALSE(Action("RunMenu")->isEnabled());
    Click("CsvDBNavValid");
    EXPECT_TRUE(Action("RunMenu")->isEnabled());
    // The row is accepted without a configuration file, and Run is enabled all the same.
    EXPECT_EQ(Table().Rows(), (std::vector<TUnitRow> { { 7, "" } }));
}

TEST_F(DispatcherWindowTest, ChangedUnitTableAsksBeforeCloseAndEachAnswerDoesItsPart)
{
    const std::string saved = Folder / "units.RRLY";
    // Cancel, and Yes with the save dialog cancelled, keep the table; Yes with it accepted
    // saves the new project under the name given and then closes it.
    struct TAnswer {
        QMessageBox::StandardButton Button;
        bool SaveAccepted;
    };
    // Closes the project with the given answer. The handler for the file dialog is set up inside
    // the one for the question, before the button is clicked, because that click leads on to the
    // file dialog.
    const auto closeAnswering = [&](TAnswer Answer) {
        QString question;
        bool saveAsked = false;
        WhenModalShown<QMessageBox>([&](QMessageBox& box) {
            question = box.text();
            if (Answer.Button == QMessageBox::Yes) {
                WhenModalShown<QFileDialog>([&](QFileDialog& dialog) {
                    saveAsked = true;
                    if (Answer.SaveAccepted)
                        AcceptFile(dialog, saved);
                    else
                        dialog.close();
                });
            }
            box.button(Answer.Button)->click();
        });
        Action("CloseMenu")->trigger();
        // Stays empty if no question was asked, so a silent close fails here too.
        EXPECT_EQ(question, "Save changes to the project?");
        EXPECT_EQ(saveAsked, Answer.Button == QMessageBox::Yes);
    };

    Action("NewMenu")->trigger();
    // A new project with its blank row is not yet a change. Posting the unit below makes it one.
    EXPECT_FALSE(Frm->ProjectModified());
    TypeUnit(0, "7");
    Click("CsvDBNavValid");
    ASSERT_TRUE(Frm->ProjectModified());
    // Both answers must leave the project open and still marked as changed, so the second round
    // starts from the same state as the first.
    for (const TAnswer answer : { TAnswer { QMessageBox::Cancel, false }, TAnswer { QMessageBox::Yes, false } }) {
        closeAnswering(answer);
        EXPECT_TRUE(Action("CloseMenu")->isEnabled());
        EXPECT_TRUE(Frm->ProjectModified());
    }
    // Checked before the accepted save, since afterwards the file is meant to exist.
    EXPECT_FALSE(std::filesystem::exists(saved));
    closeAnswering({ QMessageBox::Yes, true });
    EXPECT_FALSE(Action("CloseMenu")->isEnabled());
    EXPECT_FALSE(Frm->ProjectModified());
    // The unit, a comma, the empty configuration file and a line end of CR and LF.
    EXPECT_EQ(ReadFileBytes(Folder / "units.RRLY-D"), "7,\r\n");

    // The editor takes the focus once the window is active again after the dialogs.
    Frm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Frm.get()));
    Action("NewMenu")->trigger();
    TypeUnit(0, "8");
    Click("CsvDBNavValid");
    // No drops the change: the project closes without a file dialog, which closeAnswering checks
    // through saveAsked.
    closeAnswering({ QMessageBox::No, false });
    EXPECT_FALSE(Action("CloseMenu")->isEnabled());
    EXPECT_FALSE(Frm->ProjectModified());
}

TEST_F(DispatcherWindowTest, DeletingTheLastRowDetachesTheGridAndInsertBringsItBack)
{
    OpenProject("4,a.RSIM\r\n");
    // A handler answers one question, so the second deletion below needs a handler of its own.
    WhenModalShown<QMessageBox>([](QMessageBox& box) { box.button(QMessageBox::No)->click(); });
    Click("CsvDBNavDel");
    EXPECT_EQ(Model()->rowCount(), 1); // refused

    WhenModalShown<QMessageBox>([](QMessageBox& box) {
        EXPECT_EQ(box.text(), "Delete record?");
        box.button(QMessageBox::Yes)->click();
    });
    Click("CsvDBNavDel");
    EXPECT_TRUE(Table().Rows().empty());
    // Without rows the grid lets go of the table, which also takes the column titles away.
    EXPECT_FALSE(Frm->CsvDB()->Attached());
    EXPECT_EQ(Model()->rowCount(), 0);
    EXPECT_EQ(Title(UnitCol), "");

    Click("CsvDBNavAdd");
    EXPECT_TRUE(Frm->CsvDB()->Attached());
    EXPECT_EQ(Model()->rowCount(), 1);
    EXPECT_EQ(Title(UnitCol), "Unit");
    EXPECT_EQ(Title(ConfigFileCol), "Configuration file");
}

TEST_F(DispatcherWindowTest, TitleClicksMoveAndTurnTheSortArrowButNeverReorder)
{
    // The file lists the units as 3, 1, 2. Opening sorts them, so the grid shows 1, 2, 3 from the
    // start.
    OpenProject("3,c\r\n1,a\r\n2,b\r\n");
    QHeaderView* header = Grid()->horizontalHeader();
    const auto clickTitle = [&](int Column) {
        // The middle of the title, away from the edges where a drag would resize the column.
        const QPoint at(
            header->sectionViewportPosition(Column) + header->sectionSize(Column) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    // The first click on a column moves the arrow there, and a second one turns it. The last two
    // clicks bring it back to the unit column and leave it descending.
    clickTitle(ConfigFileCol);
    EXPECT_EQ(header->sortIndicatorSection(), ConfigFileCol);
    clickTitle(ConfigFileCol);
    clickTitle(UnitCol);
    clickTitle(UnitCol);
    EXPECT_EQ(header->sortIndicatorSection(), UnitCol);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // The arrow points down, yet the rows still stand in ascending order.
    EXPECT_EQ((std::vector<QString> { Shown(0, UnitCol), Shown(1, UnitCol), Shown(2, UnitCol) }),
        (std::vector<QString> { "1", "2", "3" }));
}

TEST_F(DispatcherWindowTest, UnitEditorBringsValuesToItsLimitsAndEnterLeavesTheCell)
{
    struct TCase {
        const char* Typed;
        std::optional<int32_t> Stored;
    };
    // Units run from 1 to 255: 0 is raised to 1, 300 is cut to 255, and 42 stays as typed.
    for (const TCase& c : { TCase { "0", 1 }, TCase { "300", 255 }, TCase { "42", 42 } }) {
        Action("NewMenu")->trigger();
        TypeUnit(0, c.Typed);
        // Enter finishes the unit and moves on to the next column, but the row is not posted until
        // the navigator's button is clicked.
        QTest::keyClick(Editor<TSpinField>(), Qt::Key_Return);
        Settle();
        EXPECT_EQ(Grid()->currentIndex().column(), ConfigFileCol) << c.Typed;
        Click("CsvDBNavValid");
        // Each round starts a new project, so there is exactly one row to look at.
        ASSERT_EQ(Table().Rows().size(), 1u) << c.Typed;
        EXPECT_EQ(Table().Rows()[0].Unit, c.Stored) << c.Typed;
        // The posted row is a change: dropped unsaved.
        WhenModalShown<QMessageBox>([](QMessageBox& Box) { Box.button(QMessageBox::No)->click(); });
        Action("CloseMenu")->trigger();
        // The closed box leaves no window active on the offscreen platform.
        Frm->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Frm.get()));
    }
}

TEST_F(DispatcherWindowTest, UpAndDownLeaveTheUnitCellAndLeavingAChangedRowPostsAndSortsIt)
{
    OpenProject("1,a\r\n5,b\r\n9,c\r\n");
    Grid()->GoToRow(1);
    // In a plain spin box this key would take 5 down to 4. Here it moves to the row below.
    QTest::keyClick(Editor<TSpinField>(), Qt::Key_Down);
    Settle();
    EXPECT_EQ(Grid()->currentIndex().row(), 2);
    EXPECT_EQ(Shown(1, UnitCol), "5"); // not stepped

    // Row 2 held unit 9. Leaving it with Up posts the 3, and the order 1, 5, 3 is sorted into 1,
    // 3, 5.
    TypeUnit(2, "3");
    QTest::keyClick(Editor<TSpinField>(), Qt::Key_Up);
    Settle();
    // The table is checked first and the grid after it, since either could be left in the old
    // order.
    EXPECT_EQ(Units(), (std::vector<std::string> { "1", "3", "5" }));
    EXPECT_EQ((std::vector<QString> { Shown(0, UnitCol), Shown(1, UnitCol), Shown(2, UnitCol) }),
        (std::vector<QString> { "1", "3", "5" }));
    EXPECT_TRUE(Action("RunMenu")->isEnabled());
}

TEST_F(DispatcherWindowTest, InsertedRowIsSortedIntoPlaceWhenPosted)
{
    OpenProject("2,a\r\n8,b\r\n");
    // The new row goes in at the current position, before unit 8, which is why unit 1 is typed
    // into row 1 below.
    Grid()->GoToRow(1);
    Click("CsvDBNavAdd");
    EXPECT_EQ(Model()->rowCount(), 3);
    TypeUnit(1, "1");
    Click("CsvDBNavValid");
    // Posting sorts 2, 1, 8 into 1, 2, 8, and the current cell follows the row to its new place.
    EXPECT_EQ(Units(), (std::vector<std::string> { "1", "2", "8" }));
    EXPECT_EQ(Grid()->currentIndex().row(), 0); // the posted row
}

TEST_F(DispatcherWindowTest, ProjectChooserStartsInTheWorkingFolderAndThePathIsCutTo80Characters)
{
    // The 70 letters together with the folder and file name bring the path above 80 characters,
    // which the assertion below confirms.
    const std::string deep = Folder / std::string(70, 'd');
    std::filesystem::create_directories(deep);
    const std::string project = deep + "/emulator-project.RSIM";
    PutFile(project, "");
    ASSERT_GT(project.size(), 80u);
    // The working folder belongs to the whole process, so it is remembered here and set back once
    // the chooser has closed.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(Folder.Path());

    Action("NewMenu")->trigger();
    Grid()->GoToCell(0, ConfigFileCol);
    auto* configEdit = Editor<TConfigEdit>();
    ASSERT_NE(configEdit, nullptr);
    WhenModalShown<QFileDialog>([&](QFileDialog& dialog) {
        // Both sides are resolved first, because the temporary folder may be reached through a
        // symbolic link.
        EXPECT_EQ(std::filesystem::canonical(dialog.directory().absolutePath().toStdString()),
            std::filesystem::canonical(Folder.Path()));
        EXPECT_EQ(dialog.nameFilters(), (QStringList { "Emulator project (*.RSIM)", "All (*)" }));
        AcceptFile(dialog, project);
    });
    // Returns once the handler above has accepted the file.
    configEdit->Button->click();
    std::filesystem::current_path(previous);

    EXPECT_EQ(configEdit->Text->text().toStdString(), project.substr(0, 80));
    // Choosing a file fills in the cell but does not post the row.
    EXPECT_TRUE(Table().Editing());
    Click("CsvDBNavValid");
    ASSERT_EQ(Table().Rows().size(), 1u);
    EXPECT_EQ(Table().Rows()[0].ConfigFile, project.substr(0, 80));
}

TEST_F(DispatcherWindowTest, ConfigurationDialogKeepsTheOldPortsUnlessClosedWithOk)
{
    OpenProject("1,a\r\n");
    TDispatcherSettings& settings = Frm->Dispatcher().Settings;
    WhenModalShown<TConfigFrm>([](TConfigFrm& dialog) {
        // These are the two ports that OpenProject wrote to the file.
        EXPECT_EQ(dialog.IPPortEdit->value(), 0);
        EXPECT_EQ(dialog.RedirectIPPortEdit->value(), 47100);
        // 0 is a valid front port, as it asks for a free one. The redirect port is a base to add
        // units to and starts at 1.
        EXPECT_EQ(dialog.IPPortEdit->minimum(), 0);
        EXPECT_EQ(dialog.RedirectIPPortEdit->minimum(), 1);
        EXPECT_EQ(dialog.RedirectIPPortEdit->maximum(), 65535);
        EXPECT_FALSE(dialog.ComPortLabel->text().isEmpty());
        dialog.IPPortEdit->setValue(5020);
        dialog.GatewayCB->setChecked(true);
        dialog.close(); // the close box
    });
    Action("ConfigMenu")->trigger();
    // The close box drops both the port and the check mark that were set in the dialog.
    EXPECT_EQ(settings.TcpIpPort, 0);
    EXPECT_FALSE(settings.GatewayEnabled);

    WhenModalShown<TConfigFrm>([](TConfigFrm& dialog) {
        EXPECT_EQ(dialog.IPPortEdit->value(), 0); // loaded again, not what was left typed
        dialog.IPPortEdit->setValue(5020);
        dialog.RedirectIPPortEdit->setValue(20000);
        dialog.GatewayCB->setChecked(true);
        dialog.SaveBtn->click();
    });
    Action("ConfigMenu")->trigger();
    EXPECT_EQ(settings.TcpIpPort, 5020);
    EXPECT_EQ(settings.RedirectIPPort, 20000);
    EXPECT_TRUE(settings.GatewayEnabled);
}

TEST_F(DispatcherWindowTest, ConfigurationDialogChoosesTheAnswerForUnknownUnits)
{
    OpenProject("1,a\r\n");
    TDispatcherSettings& settings = Frm->Dispatcher().Settings;
    // Goes through the three answers in turn, each chosen in a dialog opened anew.
    for (const auto answer :
        { TUnknownUnitAnswer::TargetFailed, TUnknownUnitAnswer::PathUnavailable, TUnknownUnitAnswer::None }) {
        WhenModalShown<TConfigFrm>([answer](TConfigFrm& dialog) {
            EXPECT_EQ(dialog.UnknownUnitsBox->count(), 3);
            // The entries must stand in the order of the enumerators, since the index is taken
            // from the value.
            dialog.UnknownUnitsBox->setCurrentIndex(static_cast<int>(answer));
            dialog.SaveBtn->click();
        });
        Action("ConfigMenu")->trigger();
        EXPECT_EQ(settings.UnknownUnits, answer);
    }
}

// Stands in for the emulator: records its arguments, then waits to be ended.
constexpr const char* FakeEmulator
    = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args-$5\"\nexec sleep 60\n";

// Waits up to Limit for the child Pid to end and reaps it. The result is true only if this call
// collects the child. A process that still runs, or that was collected elsewhere, gives false
// after the full time.
bool Ended(pid_t Pid, std::chrono::milliseconds Limit)
{
    // A steady clock, so that setting the system time cannot stretch or cut the wait.
    const auto deadline = std::chrono::steady_clock::now() + Limit;
    while (std::chrono::steady_clock::now() < deadline) {
        // WNOHANG makes this a look instead of a wait, which lets the limit take effect.
        if (waitpid(Pid, nullptr, WNOHANG) == Pid)
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// Makes the window's fleet start Script (a shell script) in place of the emulator, pausing
// StartPause after each start; the fake takes no project unless CheckProjects.
TFleet& UseFakeEmulator(TMainFrm& Frm, const TTempFolder& Folder, const std::string& Script,
    std::chrono::milliseconds StartPause, bool CheckProjects = false)
{
    PutFile(Folder / "regsim", Script);
    // The script needs the execute permission to be started as a program.
    chmod((Folder / "regsim").c_str(), 0755);
    TFleet& fleet = Frm.Dispatcher().Fleet;
    fleet.EmulatorProgram = Folder / "regsim";
    // The projects named in most tests do not exist as files, so with the check in place no
    // emulator would be started for them.
    if (!CheckProjects)
        fleet.ProjectCheck = nullptr;
    fleet.OutputDir = Folder / "out";
    fleet.StartPause = StartPause;
    return fleet;
}

TEST_F(DispatcherWindowTest, RunStartsMinimizedEmulatorsStopClosesThemAndClosingTheWindowLeavesThemRunning)
{
    // Set up before Run, since the fleet reads its program and pauses when it starts. The third
    // row of the project has no unit.
    TFleet& fleet = UseFakeEmulator(*Frm, Folder, FakeEmulator, 50ms);
    OpenProject("1,a.RSIM\r\n2,b.RSIM\r\n,c.RSIM\r\n");

    // While the emulators start, every command waits.
    std::vector<bool> enabledDuringStart;
    // Queued now, but run while the emulators are being started, as Run lets queued work through.
    // That gives a look at the commands in the middle of the start.
    MainThread.Queue([&] {
        for (const char* name : { "OpenMenu", "CloseMenu", "ConfigMenu", "RunMenu", "StopMenu" })
            enabledDuringStart.push_back(Action(name)->isEnabled());
        enabledDuringStart.push_back(Frm->findChild<QWidget*>("TablePanel")->isEnabled());
    });
    Action("RunMenu")->trigger();
    // Five commands and the table panel, so six values, none of them enabled.
    EXPECT_EQ(enabledDuringStart, std::vector<bool>(6, false));
    EXPECT_EQ(EnabledCommands(), (std::vector<std::string> { "StopMenu" }));
    const QString log = Frm->LogMemo()->toPlainText();
    EXPECT_TRUE(log.contains("Emulator for unit 1 started on port 47101")) << log.toStdString();
    EXPECT_TRUE(log.contains("Emulator for unit 2 started on port 47102")) << log.toStdString();
    // The row without a unit comes last in the file but sorts to the front, hence row 1.
    EXPECT_TRUE(log.contains("Row 1 has no unit, no emulator started")) << log.toStdString();
    // The script names its file after its fifth argument, which is the port, and writes one
    // argument to a line.
    EXPECT_EQ(FileBytes(Folder / "args-47101"), "--minimized\n--\na.RSIM\n1\n47101\n");

    // EmulatorPIDs is indexed by unit, not by row.
    const pid_t first = fleet.EmulatorPIDs[1];
    ASSERT_NE(first, 0);
    Action("StopMenu")->trigger();
    EXPECT_TRUE(Ended(first, 10s));
    // The project is still open after Stop, so Open and New remain off while Close, Save,
    // Configuration and Run return.
    EXPECT_EQ(EnabledCommands(), (std::vector<std::string> { "CloseMenu", "SaveMenu", "ConfigMenu", "RunMenu" }));
    EXPECT_TRUE(Frm->findChild<QWidget*>("TablePanel")->isEnabled());

    Action("RunMenu")->trigger();
    const pid_t again = fleet.EmulatorPIDs[1];
    ASSERT_NE(again, 0);
    Frm->CloseUnasked();
    // Here the process is expected to live on, so the short limit is waited out in full.
    EXPECT_FALSE(Ended(again, 300ms));
    // The window has left both processes running, so the test ends and reaps them itself instead
    // of leaving them to sleep on.
    kill(again, SIGKILL);
    kill(fleet.EmulatorPIDs[2], SIGKILL);
    EXPECT_TRUE(Ended(again, 10s));
    waitpid(fleet.EmulatorPIDs[2], nullptr, 0);
}

TEST_F(DispatcherWindowTest, RunTellsARowWhoseProjectCannotBeOpenedAndAnEmulatorThatEnds)
{
    // The script ends at once with status 3. The project check stays on, as the first row is there
    // to fail it.
    TFleet& fleet = UseFakeEmulator(*Frm, Folder, "#!/bin/sh\nexit 3\n", 10ms, true);
    // The ending is noticed at the next look at the processes, so a short interval keeps the wait
    // below brief.
    fleet.WatchInterval = 10ms;
    // A project is opened from three files. Those for unit 2 are made here, while unit 1 names one
    // that does not exist.
    for (const char* ext : { ".RSIM", ".RSIM-R", ".RSIM-B" })
        PutFile(Folder / ("ends" + std::string(ext)), "");
    const std::string missing = Folder / "missing.RSIM";
    OpenProject("1," + missing + "\r\n2," + std::string(Folder / "ends.RSIM") + "\r\n");
    Action("RunMenu")->trigger();
    const auto log = [this] { return Frm->LogMemo()->toPlainText(); };
    // The script may end after Run has returned, so the message is waited for and not expected at
    // once.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return log().contains("Emulator for unit 2 has ended with exit status 3"); }, 10000))
        << log().toStdString();
    EXPECT_TRUE(log().contains(QString::fromStdString(
        "Unit 1: project \"" + missing + "\" cannot be opened (" + missing + "), no emulator started")))
        << log().toStdString();
    EXPECT_FALSE(log().contains("Emulator for unit 1 started")) << log().toStdString();
    // Unit 1 was not started and unit 2 has ended. Both rows still count in the total.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return Frm->findChild<QLabel*>("UnitsLabel")->text() == "Units running: 0 / 2"; }, 2000))
        << Frm->findChild<QLabel*>("UnitsLabel")->text().toStdString();
    Action("StopMenu")->trigger();
}

TEST_F(DispatcherWindowTest, StatusBarCountsTheUnitsAndTheMastersOnTheFrontPort)
{
    UseFakeEmulator(*Frm, Folder, FakeEmulator, 10ms);
    OpenProject("1,a.RSIM\r\n2,b.RSIM\r\n,c.RSIM\r\n");
    // A hidden label reads as an empty text, so a comparison with "" below means that the field is
    // not shown.
    const auto field = [this](const char* Name) {
        const auto* label = Frm->findChild<QLabel*>(Name);
        return label->isVisibleTo(Frm.get()) ? label->text() : QString();
    };
    // The total counts the row without a unit too, though no emulator can be started for it. That
    // is why Run brings the figure to 2 of 3.
    EXPECT_EQ(field("UnitsLabel"), "Units running: 0 / 3");
    EXPECT_EQ(field("MastersLabel"), "");
    Action("RunMenu")->trigger();
    EXPECT_EQ(field("UnitsLabel"), "Units running: 2 / 3");
    EXPECT_EQ(field("MastersLabel"), "Masters: 0");
    {
        // A master whose requests find no emulator that answers: each is taken all the same.
        TLoopbackClient master(Frm->Dispatcher().Dispatch.BoundPort());
        // Five Modbus TCP requests that differ in their transaction number. Each has a length of 6
        // and asks unit 9, which is not in the project, to read one holding register at address 0.
        for (uint8_t id = 0; id < 5; ++id)
            master.Send(std::vector<uint8_t> { 0, id, 0, 0, 0, 6, 9, 3, 0, 0, 0, 1 });
        EXPECT_TRUE(QTest::qWaitFor([&] { return field("MastersLabel") == "Masters: 1"; }, 5000))
            << field("MastersLabel").toStdString();
        // The rate is worked out over time, so the label changes some while after the requests
        // arrive.
        EXPECT_TRUE(QTest::qWaitFor([&] { return field("RequestsLabel") != "0 requests/s"; }, 5000))
            << field("RequestsLabel").toStdString();
        // The total, unlike the rate, does not fall back, so it can be compared exactly.
        EXPECT_EQ(Frm->Dispatcher().Dispatch.Traffic().Requests, 5u);
    }
    // The client went out of scope above and closed its connection, which the window notices a
    // little later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return field("MastersLabel") == "Masters: 0"; }, 5000));
    Action("StopMenu")->trigger();
    EXPECT_EQ(field("UnitsLabel"), "Units running: 0 / 3");
    EXPECT_EQ(field("MastersLabel"), "");
}

TEST_F(DispatcherWindowTest, FirstStartCentresTheWindowAndMinimizedItShowsItsCaption)
{
    // No settings file of an earlier run.
    std::filesystem::remove(Frm->SettingsFile());
    // Without stored settings there is no earlier place to go back to, so the window is centred on
    // the screen.
    Frm->RestorePlacement();
    const QRect area = Frm->screen()->availableGeometry();
    EXPECT_GE(Frm->frameGeometry().top(), area.top());
    // One pixel of play, since the centre of an even width is rounded.
    EXPECT_LE(std::abs(Frm->frameGeometry().center().x() - area.center().x()), 1);
    EXPECT_EQ(Frm->windowIconText(), Frm->windowTitle());
    OpenProject("1,a.RSIM\r\n");
    // Opening the project changes the title, and the caption of the minimized window has to follow
    // it.
    EXPECT_EQ(Frm->windowIconText(), Frm->windowTitle());
}

} // namespace
