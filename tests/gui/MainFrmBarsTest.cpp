// The main window's tool bar and status bar: every command in reach at the default size in
// both languages, the keys, the figures under a real master, the test settings' mark; and
// the register table as its count changes.
#include "GuiTestSupport.h"
#include "ModbusPeer.h"
#include "ToolBarChecks.h"

#include "common/base/Translation.h"
#include "emulator/gui/ConfigFrm.h"

#include <QLabel>
#include <QToolBar>
#include <QToolButton>

#include <future>

namespace {

// The tool bar's actions by name, "|" for a separator.
QStringList ToolBarOrder(const QToolBar& ToolBar)
{
    QStringList names;
    for (const QAction* action : ToolBar.actions())
        names << (action->isSeparator() ? "|" : action->objectName());
    return names;
}

QString StatusText(const TMainFrm& Frm, const char* Field)
{
    const auto* label = Frm.findChild<QLabel*>(Field);
    // A missing or hidden label gives an empty string, so comparing with "" also covers a field
    // that is not shown. Visibility is asked relative to the window, so it does not depend on the
    // window itself being on screen.
    return label && label->isVisibleTo(&Frm) ? label->text() : QString();
}

} // namespace

// Run at the scale factor of the screen and, by a test of its own, at 2.
TEST(MainFrmToolBar, EveryCommandShowsAtTheDefaultSizeInEnglishAndGerman)
{
    ExpectToolBarFitsInBothLanguages<TMainFrm>("regsim", "Regsim", QSize(463, 418));
}

TEST_F(TMainFrmTest, ToolBarKeepsTheOrderAndItsHintsNameTheKeysThatRunTheCommands)
{
    EXPECT_EQ(ToolBarOrder(*Frm->findChild<QToolBar*>("ToolBar")).join(" "),
        "OpenMenu CloseMenu SaveMenu NewMenu | ConfigMenu ScriptMenu | ConnectMenu | SimulationMenu CaptureMenu");
    const std::pair<const char*, const char*> hints[] = {
        { "OpenMenu", "Open project (Ctrl+O)" },
        { "CloseMenu", "Close project (Ctrl+W)" },
        { "SaveMenu", "Save project (Ctrl+S)" },
        { "NewMenu", "New project (Ctrl+N)" },
        { "ConfigMenu", "Define configuration (Ctrl+,)" },
        { "ScriptMenu", "Script editor (Ctrl+E)" },
        { "ConnectMenu", "Run/Stop emulator (F9)" },
        { "SimulationMenu", "Test settings: response delay, faults, byte order, capture (Ctrl+T)" },
        { "CaptureMenu", "Record the Modbus TCP traffic into a pcap file (Ctrl+R)" },
    };
    for (const auto& [name, hint] : hints) {
        // Each button is found by its action's name plus "Btn", so OpenMenu belongs to
        // OpenMenuBtn. Renaming an action means renaming its button too.
        auto* button = Frm->findChild<QToolButton*>(QString(name) + "Btn");
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->toolTip(), hint);
        // The buttons show only an icon, so the accessible name is what gives a screen reader the
        // command's text.
        EXPECT_EQ(button->accessibleName(), Frm->findChild<QAction*>(name)->text()) << name;
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly) << name;
    }

    QTest::keyClick(Frm.get(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(Frm->RegistersWordSGrid()->isEnabled());
    QTest::keyClick(Frm.get(), Qt::Key_F9);
    EXPECT_TRUE(Frm->Emulator().Running());
    EXPECT_TRUE(Frm->findChild<QAction*>("ConnectMenu")->isChecked());
    // F9 toggles, so the second press stops the emulator. This has to come before Ctrl+W, because
    // the Close command is disabled while it runs.
    QTest::keyClick(Frm.get(), Qt::Key_F9);
    EXPECT_FALSE(Frm->Emulator().Running());
    QTest::keyClick(Frm.get(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(Frm->RegistersWordSGrid()->isEnabled());
}

TEST_F(TMainFrmTest, StatusBarShowsWhatIsServedAndTheMastersFigures)
{
    NewProject();
    EXPECT_EQ(StatusText(*Frm, "ServedLabel"), "Stopped");
    EXPECT_EQ(StatusText(*Frm, "MastersLabel"), "");
    // The unit is set before the start, so that the served label can show it as soon as the server
    // runs.
    Frm->Emulator().Settings.ModbusSlave = 7;
    Frm->findChild<QAction*>("ConnectMenu")->trigger();
    ASSERT_TRUE(Frm->Emulator().Running());
    // The fixture sets the port to 0, which lets the system choose a free one; the real number is
    // known only after the start.
    const uint16_t port = Frm->Emulator().ServerPort();
    EXPECT_EQ(StatusText(*Frm, "ServedLabel"), QString("Port %1, unit 7").arg(port));
    EXPECT_EQ(StatusText(*Frm, "MastersLabel"), "Masters: 0");

    // One master stays connected while another sends ten requests.
    TLoopbackClient idle(port);
    // The requests run on a thread of their own because the window's event loop has to go on
    // meanwhile; qWaitFor below keeps it running while it polls the future.
    auto master = std::async(std::launch::async, [port] {
        for (int i = 0; i < 10; ++i)
            ReadRegisters(port, 7, 0, 1);
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return master.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    // The count has to settle at the idle client alone, once the connections of the ten requests
    // are gone. It is polled because the label follows with some delay.
    EXPECT_TRUE(QTest::qWaitFor([&] { return StatusText(*Frm, "MastersLabel") == "Masters: 1"; }, 5000))
        << StatusText(*Frm, "MastersLabel").toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return StatusText(*Frm, "RequestsLabel").endsWith(", 10 requests"); }, 5000))
        << StatusText(*Frm, "RequestsLabel").toStdString();
    // The text before the slash is the rate: "10/s, 10 requests" gives "10". The exact figure
    // depends on timing, so the test asks only for more than zero.
    const double rate = StatusText(*Frm, "RequestsLabel").section('/', 0, 0).toDouble();
    EXPECT_GT(rate, 0) << "ten requests in the last second";
    EXPECT_EQ(StatusText(*Frm, "LastMasterLabel"), "Last: 127.0.0.1");
    // A second on, the rate has fallen back while the total stays.
    EXPECT_TRUE(QTest::qWaitFor([&] { return StatusText(*Frm, "RequestsLabel") == "0/s, 10 requests"; }, 5000))
        << StatusText(*Frm, "RequestsLabel").toStdString();

    Frm->findChild<QAction*>("ConnectMenu")->trigger();
    EXPECT_EQ(StatusText(*Frm, "ServedLabel"), "Stopped");
    EXPECT_EQ(StatusText(*Frm, "LastMasterLabel"), "");
}

TEST_F(TMainFrmTest, StatusBarNamesEveryTestSettingThatIsOn)
{
    NewProject();
    Frm->RefreshStatus();
    EXPECT_EQ(StatusText(*Frm, "TestSettingsLabel"), "");
    // A reference into the live settings: assigning to it changes the emulator at once, but the
    // label follows only at the next refresh.
    TSimulationSettings& simulation = Frm->Emulator().Settings.Simulation;
    simulation.Faults.JitterMs = 5;
    Frm->RefreshStatus();
    EXPECT_EQ(StatusText(*Frm, "TestSettingsLabel"), "Test settings on: delay");
    simulation.Faults.CloseEveryNth = 3;
    Memory().SetByteOrder(TByteOrder::BADC);
    simulation.Capture.Enabled = true;
    Frm->RefreshStatus();
    // The names come in a fixed order, whatever order the settings were switched on in: here the
    // byte order was set before the capture.
    EXPECT_EQ(StatusText(*Frm, "TestSettingsLabel"), "Test settings on: delay, faults, byte order BADC, capture");
    // This resets the delay, the faults and the capture together. The byte order is kept in the
    // memory and has to be put back separately; CDAB is the order that the label does not report.
    simulation = {};
    Memory().SetByteOrder(TByteOrder::CDAB);
    EXPECT_TRUE(QTest::qWaitFor([&] { return StatusText(*Frm, "TestSettingsLabel").isEmpty(); }, 2000))
        << "the timer refreshes it";
}

TEST_F(TMainFrmTest, RegisterRowsFollowTheCountWithTheSpareRowHidden)
{
    NewProject();
    const auto setCount = [this](int32_t Count) {
        // The old count has to be read before SetNumRegisters replaces it, because ResizeTables is
        // given the count to resize from. The bit count is passed unchanged.
        const int32_t old = Memory().NumRegisters();
        Memory().SetNumRegisters(Count);
        ResizeTables(Memory(), old, Memory().NumBits());
        Frm->RefreshGrids();
    };
    const auto check = [this](int32_t Count) {
        QTableView* grid = Frm->RegistersWordSGrid();
        // The model has one row more than there are registers: 10 registers give 11 rows, with row
        // 10 the spare one. With no registers, the spare row is all that is left.
        ASSERT_EQ(grid->model()->rowCount(), Count + 1) << Count;
        int hidden = 0;
        for (int row = 0; row <= Count; ++row)
            hidden += grid->isRowHidden(row) ? 1 : 0;
        EXPECT_TRUE(grid->isRowHidden(Count)) << "the spare row of " << Count;
        EXPECT_EQ(hidden, 1) << "only the spare row is hidden at " << Count;
    };
    check(Memory().NumRegisters());
    // The counts grow, shrink, drop to zero and recover. From 10 to 20, row 10 turns from the
    // spare row into a register and must show again, while row 20 is hidden in its place.
    for (const int32_t count : { 10, 20, 10, 1000, 0, 10 }) {
        setCount(count);
        check(count);
        if (count == 0) {
            // rowAt gives -1 when no row lies at that height, so nothing is drawn below the
            // header.
            EXPECT_EQ(Frm->RegistersWordSGrid()->rowAt(0), -1) << "the header alone";
        }
    }
}

TEST_F(TMainFrmTest, MinimizedTheWindowShowsItsCaption)
{
    EXPECT_EQ(Frm->windowIconText(), Frm->windowTitle());
    NewProject();
    // The project is saved through the core and not by the window's command, so the title has to
    // be refreshed by hand.
    Frm->Emulator().Project.Save(Folder / "plant");
    Frm->RefreshTitle();
    // Without this check, two empty strings would also pass the comparison below.
    EXPECT_NE(Frm->windowTitle(), "");
    EXPECT_EQ(Frm->windowIconText(), Frm->windowTitle());
}
