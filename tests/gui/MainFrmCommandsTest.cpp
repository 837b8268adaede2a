// The main window's commands: the tool bar's enabling, the title, "Go to" and "Filter by
// used", the recent-projects drop-down and a failing open.
#include "GuiTestSupport.h"

#include "common/base/Version.h"
#include "common/qt/LogView.h"
#include "emulator/core/memory/RegisterViews.h"

#include <QAbstractItemModelTester>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>

#include <gmock/gmock.h>

#include <filesystem>

namespace {

// Tool bar and table area: Open, Close, Save, New, Config, Run/Stop, Script, Simulation,
// Capture, table area.
using TEnabling = std::array<bool, 10>;

TEnabling Enabling(TMainFrm& Frm)
{
    TEnabling state {};
    size_t i = 0;
    // The order of the names has to match the lists in the test below. The nine actions fill slots
    // 0 to 8 and the table area takes slot 9, so another action needs a larger TEnabling.
    for (const char* name : { "OpenMenu", "CloseMenu", "SaveMenu", "NewMenu", "ConfigMenu", "ConnectMenu", "ScriptMenu",
             "SimulationMenu", "CaptureMenu" })
        state[i++] = Frm.findChild<QAction*>(name)->isEnabled();
    state[i] = Frm.findChild<QWidget*>("TablePanel")->isEnabled();
    return state;
}

void Trigger(TMainFrm& Frm, const char* Action)
{
    Frm.findChild<QAction*>(Action)->trigger();
}

} // namespace

TEST_F(TMainFrmTest, ToolBarFollowsTheProjectAndRunStates)
{
    constexpr bool on = true;
    constexpr bool off = false;
    EXPECT_EQ(Enabling(*Frm), (TEnabling { on, off, off, on, off, off, off, off, off, off })) << "start";
    Trigger(*Frm, "NewMenu");
    EXPECT_EQ(Enabling(*Frm), (TEnabling { off, on, on, off, on, on, on, on, on, on })) << "open";
    Trigger(*Frm, "ConnectMenu");
    // While running, only Run/Stop, Capture and the tables stay enabled; the project can be
    // neither closed, saved nor configured.
    EXPECT_EQ(Enabling(*Frm), (TEnabling { off, off, off, off, off, on, off, off, on, on })) << "running";
    Trigger(*Frm, "ConnectMenu");
    // Closing works only after the stop above, since triggering a disabled action does nothing.
    Trigger(*Frm, "CloseMenu");
    EXPECT_EQ(Enabling(*Frm), (TEnabling { on, off, off, on, off, off, off, off, off, off })) << "closed";
    EXPECT_FALSE(Frm->RegistersWordSGrid()->isEnabled());
    EXPECT_FALSE(Frm->BitsSGrid()->isEnabled());
}

TEST_F(TMainFrmTest, CaptionCarriesTheVersionUntilAProjectNamesIt)
{
    EXPECT_EQ(Frm->windowTitle(), QString("Regsim [v%1.%2]").arg(REGSIM_VERSION_MAJOR).arg(REGSIM_VERSION_MINOR));
    CopyExample(Folder);
    TCommandLine options;
    // The second argument shows up twice: "3" stands in the caption after the project name and in
    // the name of the settings file, Regsim-3.ini.
    options.Positional = { Folder / "plant.RSIM", "3" };
    Frm->ApplyCommandLine(options);
    EXPECT_EQ(Frm->windowTitle(), "plant - 3 - Regsim");
    EXPECT_FALSE(Frm->Emulator().Settings.GatewayEnabled);
    EXPECT_THAT(Frm->SettingsFile(), ::testing::EndsWith("/Regsim-3.ini"));
    EXPECT_FALSE(Frm->findChild<QTimer*>("CmdLineTimer")->isActive()) << "two arguments start nothing";
    Trigger(*Frm, "CloseMenu");
    // Once a project has been open, closing it leaves the plain name; the version does not come
    // back.
    EXPECT_EQ(Frm->windowTitle(), "Regsim");
}

TEST_F(TMainFrmTest, AllThreeArgumentsStartServingAfterTheTimerUnlessToldToServeAtOnce)
{
    CopyExample(Folder);
    TCommandLine options;
    options.Positional = { Folder / "plant.RSIM", "3", "0" };
    auto* timer = Frm->findChild<QTimer*>("CmdLineTimer");
    for (const bool atOnce : { false, true }) {
        options.ServeAtOnce = atOnce;
        Frm->ApplyCommandLine(options);
        EXPECT_TRUE(timer->isActive()) << atOnce;
        EXPECT_EQ(std::chrono::milliseconds(timer->interval()),
            atOnce ? std::chrono::milliseconds(0) : TEmulator::CmdLineTimerInterval);
        // Stopped before the event loop runs, so the emulator does not start here and the next
        // round has to start the timer anew.
        timer->stop();
    }
}

TEST_F(TMainFrmTest, GridsHideTheValueColumnAndTheSpareRow)
{
    NewProject();
    QTableView* grid = Frm->RegistersWordSGrid();
    // A new project has 1000 registers, in rows 0 to 999, plus the spare row 1000. The bit table
    // below has no spare row: its 500 rows are the 500 bits.
    EXPECT_EQ(grid->model()->rowCount(), 1001);
    EXPECT_TRUE(grid->isRowHidden(1000));
    EXPECT_FALSE(grid->isRowHidden(999));
    EXPECT_TRUE(grid->isColumnHidden(ValueCol));
    EXPECT_EQ(grid->model()->headerData(FloatCol, Qt::Horizontal).toString(), "Float");
    // Rows are 18 pixels high at 96 dpi and scale with the screen in integer arithmetic: 120 dpi
    // gives 2160 / 96, so 22.
    EXPECT_EQ(grid->rowHeight(0), 18 * grid->logicalDpiY() / 96);
    EXPECT_EQ(Frm->BitsSGrid()->model()->rowCount(), 500);
    EXPECT_EQ(Frm->BitsSGrid()->model()->columnCount(), 3);
}

TEST_F(TMainFrmTest, ModelsPassQtsModelChecksThroughAReshapeAndLiveWrites)
{
    // The testers are attached before the project is opened, so that they see the models change
    // size. In Fatal mode, the first inconsistency between a model and its signals aborts the run.
    QAbstractItemModelTester registers(
        Frm->RegistersWordSGrid()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester bits(Frm->BitsSGrid()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    NewProject();
    Memory().SetRegisterValue(3, 9);
    Memory().SetBitValue(2, true);
    Frm->RefreshGrids();
    Trigger(*Frm, "CloseMenu");
    // A closed project leaves only the spare row in the model.
    EXPECT_EQ(Frm->RegistersWordSGrid()->model()->rowCount(), 1);
}

TEST_F(TMainFrmTest, FilterByUsedRegistersShowsEachUnusedRunAsOneLine)
{
    NewProject();
    QTableView* grid = Frm->RegistersWordSGrid();
    // Cells in the memory count from 1 and rows in the view from 0, so the text in cell 6 makes
    // row 5 a used one, and cell 10 makes it row 9.
    Memory().SetRegisterCell(6, InfoCol, "level");
    Memory().SetRegisterCell(10, InfoCol, "pressure");
    Frm->RefreshGrids();
    Trigger(*Frm, "FilterRegistersMenu");
    EXPECT_TRUE(Frm->findChild<QAction*>("FilterRegistersMenu")->isChecked());
    const int normal = 18 * grid->logicalDpiY() / 96;
    // A hidden row counts as height 0, so one list of numbers describes hidden rows, lines and
    // normal rows alike.
    auto shown = [&](int row) { return grid->isRowHidden(row) ? 0 : grid->rowHeight(row); };
    // Registers 0-4 one line, 5, 6-8 one line, 9, 10-999 one line.
    std::vector<int> expected(1000, 0);
    // The first row of each unused run stays visible at a height of one pixel and the rest of the
    // run is hidden: of rows 6 to 8, row 6 is the line and 7 and 8 have height 0.
    for (const int line : { 0, 6, 10 })
        expected[static_cast<size_t>(line)] = 1;
    expected[5] = expected[9] = normal;
    std::vector<int> actual;
    for (int row = 0; row < 1000; ++row)
        actual.push_back(shown(row));
    EXPECT_EQ(actual, expected);
    EXPECT_TRUE(grid->isRowHidden(1000)) << "the spare row";

    Trigger(*Frm, "FilterRegistersMenu");
    for (int row = 0; row < 1000; ++row)
        ASSERT_EQ(shown(row), normal) << row;
    EXPECT_TRUE(grid->isRowHidden(1000));
}

TEST_F(TMainFrmTest, FilterByUsedBitsAndCloseTurnsItOff)
{
    NewProject();
    QTableView* grid = Frm->BitsSGrid();
    // Cell 1 is row 0, which keeps its full height. The unused run starts at row 1, which becomes
    // the line, and row 2 is the first hidden one.
    Memory().SetBitCell(1, BitInfoCol, "run");
    Frm->RefreshGrids();
    Trigger(*Frm, "FilterBitsMenu");
    EXPECT_EQ(grid->rowHeight(0), 18 * grid->logicalDpiY() / 96);
    EXPECT_EQ(grid->rowHeight(1), 1);
    EXPECT_TRUE(grid->isRowHidden(2));
    Trigger(*Frm, "CloseMenu");
    // The filter must not carry over into the next project, whose rows would otherwise start out
    // hidden.
    Trigger(*Frm, "NewMenu");
    EXPECT_FALSE(Frm->findChild<QAction*>("FilterBitsMenu")->isChecked());
    EXPECT_FALSE(grid->isRowHidden(2));
}

namespace {

struct TGotoCase {
    const char* Name;
    const char* Answer; // null: the box is cancelled
    int Row; // the current row afterwards
};

class GotoRegisterTest : public TMainFrmTest, public ::testing::WithParamInterface<TGotoCase> { };

} // namespace

TEST_P(GotoRegisterTest, ReachesOnlyRowsTheTableHas)
{
    NewProject();
    QTableView* grid = Frm->RegistersWordSGrid();
    // The test starts in the middle of the table, on a row that no accepted answer leads to, so a
    // refused answer shows as row 500. The column is set as well, to see that the jump keeps it.
    grid->setCurrentIndex(grid->model()->index(500, HexCol));
    QString caption;
    QString prompt;
    // The result has to be kept until the command has run: the timer ends with it, and the input
    // box would then wait for an answer forever.
    const auto answer = AnswerInputBox(GetParam().Answer, &caption, &prompt);
    Trigger(*Frm, "GotoRegisterMenu");
    EXPECT_EQ(caption, "Go to register");
    EXPECT_EQ(prompt, "Enter register number to reach");
    EXPECT_EQ(grid->currentIndex().row(), GetParam().Row);
    EXPECT_EQ(grid->currentIndex().column(), HexCol) << "the column stays";
}

// Answers are row numbers from 0, and a leading $ marks a hexadecimal one: $10 is 16. The answer
// 1000 is refused although the model has a row 1000, because that is the hidden spare row.
INSTANTIATE_TEST_SUITE_P(Answers, GotoRegisterTest,
    ::testing::ValuesIn(std::vector<TGotoCase> {
        //  name         answer    current row
        { "First", "0", 0 },
        { "Last", "999", 999 },
        { "PastLast", "1000", 500 },
        { "Negative", "-1", 500 },
        { "NotANumber", "ten", 500 },
        { "Hexadecimal", "$10", 16 },
        { "Cancelled", nullptr, 500 },
    }),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(TMainFrmTest, GotoBitIsBoundByTheBitRows)
{
    NewProject();
    QTableView* grid = Frm->BitsSGrid();
    auto answer = AnswerInputBox("499");
    Trigger(*Frm, "GotoBitMenu");
    EXPECT_EQ(grid->currentIndex().row(), 499);
    // The new watch replaces the old one, which has already stopped after its one answer. The bits
    // end at row 499, so 500 leaves the current row alone.
    answer = AnswerInputBox("500");
    Trigger(*Frm, "GotoBitMenu");
    EXPECT_EQ(grid->currentIndex().row(), 499);
}

TEST_F(TMainFrmTest, RecentProjectsDropDownOpensTheChosenOneAndReportsAMissingFile)
{
    CopyExample(Folder);
    // The latest addition comes first in the menu: plant is entry 0 and gone is entry 1. Both are
    // added before this second window is built, and its menu shows them.
    Recent->Add(Folder / "gone");
    Recent->Add(Folder / "plant");
    TMainFrm frm(MainThread, *Recent, QUrl());
    auto* menu = frm.findChild<QMenu*>("MRUMenu");
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text().toStdString(), Folder / "plant");

    QString reported;
    auto answer = OnNextModal([&](QWidget* modal) {
        reported = static_cast<QMessageBox*>(modal)->text();
        modal->close();
    });
    menu->actions()[1]->trigger();
    // The list holds names without an extension; the message names the full file that could not be
    // read, here the register file.
    EXPECT_THAT(reported.toStdString(), ::testing::HasSubstr(Folder / "gone.RSIM-R"));
    EXPECT_TRUE(frm.findChild<QAction*>("OpenMenu")->isEnabled()) << "the project state did not change";

    menu->actions()[0]->trigger();
    EXPECT_FALSE(frm.findChild<QAction*>("OpenMenu")->isEnabled());
    EXPECT_EQ(frm.windowTitle(), "plant - 1 - Regsim");
    EXPECT_NE(frm.RegistersWordSGrid()->model()->index(0, InfoCol).data().toString(), "");
}

TEST_F(TMainFrmTest, SaveUnderANameWithoutExtensionWritesTheFourFiles)
{
    NewProject();
    auto answer = OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->nameFilters(), QStringList { "Regsim (*.RSIM)" });
        EXPECT_EQ(dialog->defaultSuffix(), "RSIMX");
        // The name is given without an extension. The dialog's own suffix, RSIMX, appears in none
        // of the four file names, and the caption and the recent list show the plain name line1.
        AcceptFile(*dialog, Folder / "line1");
    });
    Trigger(*Frm, "SaveMenu");
    for (const char* ext : { ".RSIM", ".RSIM-R", ".RSIM-B", ".RSIM-S" })
        EXPECT_TRUE(std::filesystem::exists(Folder / ("line1" + std::string(ext)))) << ext;
    EXPECT_EQ(Frm->windowTitle(), "line1 - 1 - Regsim");
    // Saving also puts the project at the top of the recent list.
    const auto items = Frm->findChild<QMenu*>("MRUMenu")->actions();
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items.front()->text().toStdString(), Folder / "line1");
}
