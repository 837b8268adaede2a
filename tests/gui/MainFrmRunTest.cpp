// The main window with the emulator running: Run/Stop, live values and the editor that a
// master writes under, the indicators, the close sequence.
#include "GuiTestSupport.h"
#include "ModbusPeer.h"

#include "common/headless/SignalWaiter.h"
#include "common/qt/ActivityLeds.h"
#include "common/qt/LogView.h"
#include "emulator/core/memory/RegisterViews.h"

#include <QPlainTextEdit>
#include <QSignalSpy>

#include <gmock/gmock.h>

#include <csignal>
#include <future>

using ::testing::HasSubstr;

namespace {

// Runs Work on a thread of its own while the event loop keeps running, as a master
// beside the window does; returns what it returned.
template <class TWork> auto OffThread(TWork Work)
{
    // The work blocks on a socket, and done on the main thread it would hold up the window's event
    // loop.
    auto result = std::async(std::launch::async, Work);
    // Asks with a zero wait, so the thread is never blocked and events go on being handled between
    // the checks, for up to 10 seconds.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
    // Passes on an exception thrown by Work. If the wait above ran out, this blocks until Work
    // ends.
    return result.get();
}

std::string LogText(TMainFrm& Frm)
{
    return Frm.LogMemo()->toPlainText().toStdString();
}

} // namespace

TEST_F(TMainFrmTest, RunServesAMasterAndStopReleasesIt)
{
    NewProject();
    Memory().SetRegisterValue(1, 4242);
    Frm->LogMemo()->ViewRequestMenu()->trigger();
    auto* run = Frm->findChild<QAction*>("ConnectMenu");
    run->trigger();
    ASSERT_TRUE(Frm->Emulator().Running());
    EXPECT_TRUE(run->isChecked());
    // These actions must be off while the emulator runs; the same list is checked to be on again
    // after Stop.
    for (const char* name : { "CloseMenu", "SaveMenu", "ConfigMenu", "ScriptMenu" })
        EXPECT_FALSE(Frm->findChild<QAction*>(name)->isEnabled()) << name;
    // Kept in a variable because it is needed after Stop, to show that nobody listens there any
    // more.
    const uint16_t port = Frm->Emulator().ServerPort();

    // Address 0 is register 1, so two registers from there are the 4242 set above and the
    // untouched register 2.
    EXPECT_EQ(OffThread([port] { return ReadRegisters(port, 1, 0, 2); }), (std::vector<uint16_t> { 4242, 0 }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return LogText(*Frm).find("Start 0 Count 2") != std::string::npos; }, 5000));
    EXPECT_THAT(LogText(*Frm), HasSubstr("Read registers from 127.0.0.1 / Start 0 Count 2"));
    auto* rx = Frm->findChild<TActivityLed*>("RxComLED");
    // The light follows the request with a delay and goes out by itself, so both changes are
    // waited for, in this order.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rx->ShowsLit(); }, 5000)) << "a read lights Rx";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !rx->ShowsLit(); }, 5000)) << "and it goes dark again";

    run->trigger();
    EXPECT_FALSE(Frm->Emulator().Running());
    EXPECT_FALSE(run->isChecked());
    EXPECT_THAT(LogText(*Frm), HasSubstr("Emulator stopped"));
    for (const char* name : { "CloseMenu", "SaveMenu", "ConfigMenu", "ScriptMenu" })
        EXPECT_TRUE(Frm->findChild<QAction*>(name)->isEnabled()) << name;
    EXPECT_THROW(TLoopbackClient client(port), std::runtime_error) << "the port is closed";
}

TEST_F(TMainFrmTest, MasterWritesReachTheTableButNotTheTextBeingTyped)
{
    NewProject();
    Frm->findChild<QAction*>("ConnectMenu")->trigger();
    ASSERT_TRUE(Frm->Emulator().Running());
    const uint16_t port = Frm->Emulator().ServerPort();
    QTableView* grid = Frm->RegistersWordSGrid();
    // Has to exist before the master writes, or the signals of that write would be missed.
    QSignalSpy changed(grid->model(), &QAbstractItemModel::dataChanged);

    QLineEdit* editor = OpenEditor(grid, 7, WordCol);
    editor->clear();
    QTest::keyClicks(editor, "12");
    // Register 7 is address 6.
    EXPECT_EQ(OffThread([port] { return WriteRegister(port, 1, 6, 500); }).size(), 12u);
    // The views of rows 6 and 7 (model rows 5 and 6) are told to repaint.
    auto told = [&](int Row) {
        // A signal carries the top left and bottom right cell of the changed area; a row counts as
        // told when it lies between the two, ends included.
        for (const auto& args : changed)
            if (args[0].toModelIndex().row() <= Row && args[1].toModelIndex().row() >= Row)
                return true;
        return false;
    };
    // Row 6 is affected as well, because its "DWord" takes register 7 as the high word: 500 *
    // 65536 = 32768000.
    EXPECT_TRUE(QTest::qWaitFor([&] { return told(5) && told(6); }, 5000));
    EXPECT_EQ(Shown(grid, 6, DWordCol), QString::number(500 * 65536));
    // The master's value is in the memory at once; only the other views of the row being edited
    // wait.
    EXPECT_EQ(Memory().GetRegisterValue(7), 500);
    EXPECT_EQ(editor->text(), "12") << "the typed text stays";
    EXPECT_EQ(Memory().RegisterCell(7, HexCol), "0000") << "the edited row keeps its views";

    // Enter puts the typed 12 over the master's 500, and the hex view follows again: 12 is 000C.
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(Memory().GetRegisterValue(7), 12);
    EXPECT_EQ(Memory().RegisterCell(7, HexCol), "000C");
}

TEST_F(TMainFrmTest, CloseRequestBySignalRunsTheCloseSequenceOnceWithoutAsking)
{
    NewProject();
    // A changed cell: a signal still neither asks nor saves.
    Frm->History().Record(TMemoryTable::HoldingRegisters, 1, 1, [&] { Frm->Emulator().Memory.SetRegisterValue(1, 7); });
    ASSERT_TRUE(Frm->ProjectModified());
    Frm->findChild<QAction*>("ConnectMenu")->trigger();
    ASSERT_TRUE(Frm->Emulator().Running());
    const uint16_t port = Frm->Emulator().ServerPort();
    QSignalSpy closed(Frm.get(), &TMainFrm::FormClosed);
    int requests = 0;
    // Must be in place before the first kill(), as SIGTERM would otherwise end the test process
    // itself.
    TSignalWaiter closeSignals(MainThread, [&](int) {
        ++requests;
        Frm->CloseUnasked();
    });
    ASSERT_EQ(kill(getpid(), SIGTERM), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !closed.isEmpty(); }, 10000));
    // A second request, sent after the window has closed, must be received and yet change nothing.
    ASSERT_EQ(kill(getpid(), SIGHUP), 0);
    // Waiting for the second request gives a repeated close the chance to show before the signals
    // are counted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests == 2; }, 5000));
    QApplication::processEvents();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(Frm->isHidden());
    EXPECT_FALSE(Frm->Emulator().Running());
    const std::string log = LogText(*Frm);
    EXPECT_THAT(log, HasSubstr("Exiting...\nEmulator stopped"));
    // The first and the last place of the text are the same only if it occurs once.
    EXPECT_EQ(log.find("Exiting..."), log.rfind("Exiting...")) << "the sequence ran once";
    EXPECT_THROW(TLoopbackClient client(port), std::runtime_error);
}
