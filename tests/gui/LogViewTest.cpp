// The event log's pop-up menu: its entries, copying, clearing and saving the lines.
#include "GuiTestSupport.h"

#include "common/files/TextFile.h"
#include "common/qt/LogView.h"

#include <QClipboard>
#include <QMenu>

namespace {

struct TLogViewTest : ::testing::Test {
    TTempFolder Folder;
    TEventLog EventLog { "start" };
    // The view is built on EventLog, so it has to be declared after it; members are destroyed in
    // reverse order and the view goes first.
    TLogView View { EventLog };

    QAction* Entry(const char* Name) { return View.findChild<QAction*>(Name); }
};

} // namespace

TEST_F(TLogViewTest, MenuHoldsViewRequestThenTheEditingEntries)
{
    QStringList texts;
    QStringList names;
    for (QAction* action : View.LogPopupMenu()->actions()) {
        // Separators carry no text to compare, so the test fixes the order of the entries but not
        // their grouping.
        if (action->isSeparator())
            continue;
        texts << action->text();
        names << action->objectName();
    }
    EXPECT_EQ(texts, (QStringList { "View request", "Copy", "Select all", "Clear", "Save as…" }));
    EXPECT_EQ(
        names, (QStringList { "ViewRequestMenu", "CopyLogMenu", "SelectAllLogMenu", "ClearLogMenu", "SaveLogMenu" }));
}

TEST_F(TLogViewTest, SelectAllThenCopyPutsEveryLineOnTheClipboard)
{
    EventLog.Log("second");
    QAction* copy = Entry("CopyLogMenu");
    EXPECT_FALSE(copy->isEnabled()) << "nothing selected yet";
    Entry("SelectAllLogMenu")->trigger();
    EXPECT_TRUE(copy->isEnabled());
    // Emptied first, so that the text found afterwards can only come from the Copy entry.
    QApplication::clipboard()->clear();
    copy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "start\nsecond");
}

TEST_F(TLogViewTest, ClearEmptiesTheLogInitialTextIncluded)
{
    EventLog.Log("second");
    Entry("ClearLogMenu")->trigger();
    EXPECT_TRUE(EventLog.Lines().empty());
    EXPECT_TRUE(View.toPlainText().isEmpty());
    // A line logged after clearing must stand alone, with no blank line left above it.
    EventLog.Log("after");
    EXPECT_EQ(View.toPlainText(), "after");
}

TEST_F(TLogViewTest, SaveAsWritesTheLinesWithCrLf)
{
    EventLog.Log("Emulator running");
    const std::string path = Folder / "log";
    // The path has no extension, and the file is then read as log.txt, so the suffix has to come
    // from saving. Unlike the copied text, each saved line ends in CR LF, the last one included.
    auto answer = OnNextModal([&](QWidget* modal) { AcceptFile(*modal, path); });
    Entry("SaveLogMenu")->trigger();
    EXPECT_EQ(ReadFileBytes(path + ".txt"), "start\r\nEmulator running\r\n");
}
