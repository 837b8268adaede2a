// The tables as a spreadsheet: undo and redo of cell edits, copy and paste of ranges,
// finding a row by its "Info"; and the question to save before changes are dropped.
#include "GuiTestSupport.h"

#include "emulator/core/memory/RegisterViews.h"
#include "emulator/gui/ScriptFrm.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <Qsci/qsciscintilla.h>

#include <filesystem>

namespace {

// Moves the focus to the grid, sends it one key and handles pending events before returning, so a
// test can check the effect on its next line. Ctrl is held unless the caller says otherwise:
// Key(Grid, Qt::Key_Z) is an undo.
void Key(QTableView* Grid, Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::ControlModifier)
{
    // A closed message box may leave no window active, and keys of the window then go nowhere.
    Grid->window()->activateWindow();
    // A failed wait is recorded but does not stop the helper; the key is sent all the same.
    EXPECT_TRUE(QTest::qWaitForWindowActive(Grid->window()));
    Grid->setFocus();
    QTest::keyClick(Grid, Key, Modifiers);
    QApplication::processEvents();
}

class MainFrmEditingTest : public TMainFrmTest {
protected:
    // Types Text into a cell (1-based row), presses Enter and leaves the cell.
    static void TypeCell(QTableView* Grid, int Row, int Col, const char* Text)
    {
        QLineEdit* editor = OpenEditor(Grid, Row, Col);
        // In a helper this leaves only TypeCell, not the calling test, which goes on with the cell
        // untouched.
        ASSERT_NE(editor, nullptr);
        editor->clear();
        QTest::keyClicks(editor, Text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The row gone to must differ from the edited one: row 1 is left for row 2, any other row
        // for row 1.
        LeaveCell(Grid, Row == 1 ? 2 : 1, NoCol);
    }

    // Register numbers start at 1 like the rows of TypeCell, while model rows start at 0: register
    // 1 is model row 0.
    uint16_t Value(int32_t RegNo) { return Memory().GetRegisterValue(RegNo); }
    QTableView* Registers() { return Frm->RegistersWordSGrid(); }

    // Selects the cells of rows Top .. Bottom (0-based) and columns Left .. Right.
    void Select(QTableView* Grid, int Top, int Left, int Bottom, int Right)
    {
        Grid->setFocus();
        // Must come before select(): moving the current cell changes the selection too, and done
        // afterwards it would undo the range.
        Grid->setCurrentIndex(Grid->model()->index(Top, Left));
        Grid->selectionModel()->select(
            QItemSelection(Grid->model()->index(Top, Left), Grid->model()->index(Bottom, Right)),
            QItemSelectionModel::ClearAndSelect);
    }
};

} // namespace

TEST_F(MainFrmEditingTest, UndoPutsBackWhatTheUserReplacedAndLeavesMastersWrites)
{
    NewProject();
    TypeCell(Registers(), 1, WordCol, "5");
    TypeCell(Registers(), 1, WordCol, "6");
    // 65537 is 1 * 65536 + 1, so each of the two registers becomes 1.
    TypeCell(Registers(), 3, DWordCol, "65537"); // registers 3 and 4
    // Goes straight to the memory, past the undo history, and must still be there after all the
    // undos below.
    Memory().SetRegisterValue(2, 99); // a master's write
    ASSERT_EQ(Value(1), 6);
    ASSERT_EQ(Value(4), 1);

    // The newest edit goes first. It was one entry into "DWord", so one undo must clear both of
    // its registers.
    Key(Registers(), Qt::Key_Z);
    EXPECT_EQ(Value(3), 0);
    EXPECT_EQ(Value(4), 0) << "both registers of the two-register view";
    Key(Registers(), Qt::Key_Z);
    EXPECT_EQ(Value(1), 5);
    Key(Registers(), Qt::Key_Z);
    EXPECT_EQ(Value(1), 0);
    EXPECT_EQ(Shown(Registers(), 1, HexCol), "0000") << "the views follow";
    // The three edits are already taken back, so this fourth undo finds nothing to do and must not
    // reach for register 2.
    Key(Registers(), Qt::Key_Z);
    EXPECT_EQ(Value(2), 99) << "a master's write is no edit of the user's";
    // Two redos bring back 5 and then 6. The third edit, 65537, stays undone and could still be
    // redone.
    Key(Registers(), Qt::Key_Y);
    Key(Registers(), Qt::Key_Y);
    EXPECT_EQ(Value(1), 6);
    // A new edit drops what was undone.
    TypeCell(Registers(), 5, HexCol, "FF");
    // If the undone 65537 had survived the new edit, this redo would write it again and register 3
    // would be 1.
    Key(Registers(), Qt::Key_Y);
    EXPECT_EQ(Value(3), 0);
}

TEST_F(MainFrmEditingTest, UndoReachesBackAtLeastAHundredEditsIncludingTextsAndBits)
{
    NewProject();
    // The two texts are entered first, so they lie beneath the 150 writes that follow and are the
    // last to be undone: 152 edits in all.
    TypeCell(Registers(), 2, InfoCol, "pump");
    TypeCell(Frm->BitsSGrid(), 1, BitInfoCol, "valve");
    for (int i = 1; i <= 150; ++i)
        Frm->History().Record(TMemoryTable::HoldingRegisters, 1, 1, [&] { Memory().SetRegisterValue(1, uint16_t(i)); });
    for (int i = 0; i < 150; ++i)
        Key(Registers(), Qt::Key_Z);
    // Each undo steps back by one value, 150 to 149 and so on; the first recorded write replaced
    // the initial 0.
    EXPECT_EQ(Value(1), 0);
    // The key goes to the register table, yet the edit taken back is one of the bit table: both
    // share one history, in the order of the edits.
    Key(Registers(), Qt::Key_Z);
    EXPECT_EQ(Memory().BitCell(1, BitInfoCol), "");
    Key(Registers(), Qt::Key_Z);
    EXPECT_EQ(Memory().RegisterCell(2, InfoCol), "");
    EXPECT_FALSE(Frm->History().CanUndo());
}

TEST_F(MainFrmEditingTest, CopySelectedRangeAsTabSeparatedShownColumns)
{
    NewProject();
    Memory().SetRegisterValue(1, 255);
    Memory().SetRegisterCell(2, InfoCol, "pump");
    // The two writes above went to the memory and not through the table, so the grid is refreshed
    // before it is copied from.
    Frm->RefreshGrids();
    Select(Registers(), 0, NoCol, 1, WordCol); // the hidden "Value" lies in between
    Key(Registers(), Qt::Key_C);
    // Fields are parted by tabs and each row ends with a line feed, the last one too. The first
    // column holds 0 and 1 for registers 1 and 2, and the hidden column leaves no empty field.
    EXPECT_EQ(QApplication::clipboard()->text(), "0\t255\n1\t0\n");
    Select(Registers(), 1, InfoCol, 1, InfoCol);
    Key(Registers(), Qt::Key_C);
    EXPECT_EQ(QApplication::clipboard()->text(), "pump\n");
}

TEST_F(MainFrmEditingTest, PasteChecksEveryValueFirstAndIsUndoneAsOne)
{
    NewProject();
    // Col is the column where the paste starts; the row is the first one in each case.
    struct TPaste {
        const char* Text;
        int Col;
        bool Refused;
    };
    // The order matters: the refused cases come first, while registers 1 to 4 are still 0, so that
    // anything they write shows. The one accepted case has to be last, as its values are checked
    // after the loop. In "FF", "G1" the first line is valid hex and must still not be written.
    for (const TPaste& paste : std::initializer_list<TPaste> {
             { "1\n2\nx\n", WordCol, true }, // a letter in "Word"
             { "FF\nG1\n", HexCol, true }, { "1.5\n1e3\n", FloatCol, true },
             { "1\t2\t3\t4\t5\t6\t7\n", BinaryCol, true }, // more columns than are left
             { "1\t-1\n2\t7\n", WordCol, false }, // "Word", then "DWord"
         }) {
        QApplication::clipboard()->setText(paste.Text);
        Registers()->setCurrentIndex(Registers()->model()->index(0, paste.Col));
        // Stays empty when no box comes up, which is how the check below tells an accepted paste
        // from a refused one.
        QString message;
        // Held for this round only: the accepted paste opens no box, and its unused timer must not
        // live on into later steps.
        auto answer = OnNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->objectName(), "PasteRefusedBox");
            message = box->text();
            box->accept();
        });
        Key(Registers(), Qt::Key_V);
        EXPECT_EQ(!message.isEmpty(), paste.Refused) << paste.Text;
        if (paste.Refused) {
            EXPECT_TRUE(message.startsWith("Nothing pasted")) << message.toStdString();
            for (int32_t regNo = 1; regNo <= 4; ++regNo)
                EXPECT_EQ(Value(regNo), 0) << paste.Text << " wrote register " << regNo;
        }
    }
    // "1" into Word of register 1, -1 into DWord of 1 (1 and 2), then 2 and 7 over 2 and 3.
    EXPECT_EQ(Value(1), 65535);
    // The cells are written left to right and row by row. -1 fills registers 1 and 2 with 65535,
    // the next row's "Word" puts 2 into register 2, and its "DWord" 7 then overwrites that with 7
    // as the low word and puts 0 into register 3 as the high word.
    EXPECT_EQ(Value(2), 7);
    EXPECT_EQ(Value(3), 0);
    // A single undo has to take back all four pasted cells.
    Key(Registers(), Qt::Key_Z);
    EXPECT_EQ(Value(1), 0);
    EXPECT_EQ(Value(2), 0);
}

TEST_F(MainFrmEditingTest, PasteIntoBitsTakesOnlyZeroOrOneAndRefusesRowsPastTheEnd)
{
    NewProject();
    QTableView* bits = Frm->BitsSGrid();
    QStringList messages;
    // Each call arms an answer for one box only, so each paste that is to be refused needs its
    // own.
    auto answerAll = [&] {
        return OnNextModal([&](QWidget* modal) {
            messages << static_cast<QMessageBox*>(modal)->text();
            static_cast<QMessageBox*>(modal)->accept();
        });
    };
    // The first two lines are valid; the 2 must cause the whole paste to be refused, so bit 1
    // stays off.
    QApplication::clipboard()->setText("1\n0\n2\n");
    bits->setCurrentIndex(bits->model()->index(0, BitBinaryCol));
    {
        auto answer = answerAll();
        Key(bits, Qt::Key_V);
    }
    QApplication::clipboard()->setText("1\n1\n");
    // This is the last row, so the first line would fit and the second has no row to go to. Model
    // row NumBits() - 1 is bit number NumBits(), checked below.
    bits->setCurrentIndex(bits->model()->index(Memory().NumBits() - 1, BitBinaryCol));
    {
        auto answer = answerAll();
        Key(bits, Qt::Key_V);
    }
    EXPECT_EQ(messages.size(), 2);
    EXPECT_FALSE(Memory().GetBitValue(1));
    EXPECT_FALSE(Memory().GetBitValue(Memory().NumBits()));
    QApplication::clipboard()->setText("1\n1\n");
    bits->setCurrentIndex(bits->model()->index(0, BitBinaryCol));
    // No answer is armed here, since a valid paste must not open a box.
    Key(bits, Qt::Key_V);
    EXPECT_TRUE(Memory().GetBitValue(1));
    EXPECT_TRUE(Memory().GetBitValue(2));
}

TEST_F(MainFrmEditingTest, FindGoesToTheNextRowByInfoAndRoundsToTheTop)
{
    NewProject();
    // Registers 6 and 10 are model rows 5 and 9, the numbers expected from the searches.
    Memory().SetRegisterCell(6, InfoCol, "Pump speed");
    Memory().SetRegisterCell(10, InfoCol, "pump state");
    Frm->RefreshGrids();
    // Runs one search through the input dialog and returns the row the table then stands on. The
    // searches build on each other, as each starts from where the last one ended.
    auto find = [&](const char* Text) {
        auto answer = OnNextModal([&](QWidget* modal) {
            if (auto* box = qobject_cast<QInputDialog*>(modal)) {
                box->setTextValue(Text);
                box->accept();
            }
        });
        Key(Registers(), Qt::Key_F);
        return Registers()->currentIndex().row();
    };
    EXPECT_EQ(find("pump"), 5);
    // Capitals make no difference, and the row already found is passed over, so the search goes on
    // from row 5 to row 9.
    EXPECT_EQ(find("PUMP"), 9);
    // Nothing matches below row 9, so the search starts again at the top.
    EXPECT_EQ(find("pump"), 5);
    bool notFound = false;
    // Declared out here because the timer is made inside the handler below and has to outlive it.
    std::unique_ptr<QTimer> told;
    auto answer = OnNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QInputDialog*>(modal);
        ASSERT_NE(box, nullptr);
        box->setTextValue("valve");
        box->accept();
        // Accepting only ends the input dialog; the box about the failed search follows once this
        // handler has returned, so its answer is still armed in time.
        told = OnNextModal([&](QWidget* next) {
            notFound = next->objectName() == "NotFoundBox";
            next->close();
        });
    });
    Key(Registers(), Qt::Key_F);
    EXPECT_TRUE(notFound);
    EXPECT_EQ(Registers()->currentIndex().row(), 5) << "stays";
}

TEST_F(MainFrmEditingTest, InfoColumnStretchesToTheWindowsWidth)
{
    NewProject();
    Frm->resize(1200, 600);
    QApplication::processEvents();
    for (QTableView* grid : { Registers(), Frm->BitsSGrid() }) {
        const int last = grid->model()->columnCount() - 1;
        QHeaderView* header = grid->horizontalHeader();
        // The right edge of the last column, its left edge plus its width, must meet the right
        // edge of the visible area: no gap and nothing to scroll.
        EXPECT_EQ(header->sectionViewportPosition(last) + header->sectionSize(last), grid->viewport()->width())
            << grid->objectName().toStdString();
    }
}

namespace {

enum class TDropStep { Close, New, CloseWindow };
// Yes with the save dialog accepted or cancelled, No, Cancel.
enum class TAnswer { Yes, YesSaveCancelled, No, Cancel };

// One way of dropping the project with one answer to the question. Name becomes the last part of
// the test's name.
struct TPromptCase {
    const char* Name;
    TDropStep Step;
    TAnswer Answer;
};

class SavePromptTest : public MainFrmEditingTest, public ::testing::WithParamInterface<TPromptCase> {
protected:
    void Drop(TDropStep Step)
    {
        if (Step == TDropStep::Close)
            Frm->findChild<QAction*>("CloseMenu")->trigger();
        else if (Step == TDropStep::New)
            Frm->findChild<QAction*>("NewMenu")->trigger();
        else
            Frm->close();
        // Lets whatever the step has queued take effect before the test looks at the outcome.
        QApplication::processEvents();
    }
};

} // namespace

TEST_P(SavePromptTest, ChangedCellAsksAndEachAnswerDoesItsPart)
{
    const TPromptCase& c = GetParam();
    NewProject();
    TypeCell(Registers(), 1, WordCol, "5");
    ASSERT_TRUE(Frm->ProjectModified());
    // Given without an extension; the file looked for afterwards is "saved.RSIM".
    const std::string saved = Folder / "saved";
    const bool yes = c.Answer == TAnswer::Yes || c.Answer == TAnswer::YesSaveCancelled;
    QString question;
    bool saveAsked = false;
    std::unique_ptr<QTimer> saveDialog;
    auto answer = OnNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->objectName(), "SaveChangesBox");
        question = box->text();
        // Has to be armed before Yes is clicked at the end of this handler, as the save dialog is
        // a consequence of that click.
        if (yes) {
            // A new project has no name yet: Yes goes through the Save As dialog.
            saveDialog = OnNextModal([&](QWidget* next) {
                saveAsked = qobject_cast<QFileDialog*>(next) != nullptr;
                if (c.Answer == TAnswer::Yes)
                    AcceptFile(*next, saved);
                else
                    next->close();
            });
        }
        box->button(yes ? QMessageBox::Yes : c.Answer == TAnswer::No ? QMessageBox::No : QMessageBox::Cancel)->click();
    });
    QSignalSpy closed(Frm.get(), &TMainFrm::FormClosed);
    Drop(c.Step);
    // The text is empty if no box was shown, so this also proves that the question was asked.
    EXPECT_EQ(question, "Save changes to the project?");
    EXPECT_EQ(saveAsked, yes);
    EXPECT_EQ(std::filesystem::exists(saved + ".RSIM"), c.Answer == TAnswer::Yes);
    // Yes followed by a cancelled save counts as staying: the project is dropped only after a
    // finished save or a No.
    const bool dropped = c.Answer == TAnswer::Yes || c.Answer == TAnswer::No;
    if (c.Step != TDropStep::CloseWindow) {
        EXPECT_EQ(Frm->ProjectModified(), !dropped);
    }
    if (c.Step == TDropStep::CloseWindow) {
        // The signal must come exactly once when the window closes and not at all when the user
        // backs out.
        EXPECT_EQ(closed.count(), dropped ? 1 : 0);
    } else if (!dropped || c.Step == TDropStep::New) {
        EXPECT_EQ(Value(1), dropped ? 0 : 5);
    }
    if (c.Step == TDropStep::Close) {
        // The table can be used only as long as a project is open, so its state tells whether
        // Close went through.
        EXPECT_EQ(Registers()->isEnabled(), !dropped);
    }
}

// The generator at the end makes readable names such as CloseYes. GoogleTest accepts only letters,
// digits and underscores there, and no name twice.
INSTANTIATE_TEST_SUITE_P(Answers, SavePromptTest,
    ::testing::ValuesIn(std::vector<TPromptCase> {
        { "CloseYes", TDropStep::Close, TAnswer::Yes },
        { "CloseYesSaveCancelled", TDropStep::Close, TAnswer::YesSaveCancelled },
        { "CloseNo", TDropStep::Close, TAnswer::No },
        { "CloseCancel", TDropStep::Close, TAnswer::Cancel },
        { "WindowYes", TDropStep::CloseWindow, TAnswer::Yes },
        { "WindowYesSaveCancelled", TDropStep::CloseWindow, TAnswer::YesSaveCancelled },
        { "WindowNo", TDropStep::CloseWindow, TAnswer::No },
        { "WindowCancel", TDropStep::CloseWindow, TAnswer::Cancel },
    }),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(MainFrmEditingTest, NoQuestionForMastersWritesNorForEditsUndoneBackToTheStoredState)
{
    NewProject();
    bool asked = false;
    auto watch = [&] {
        return OnNextModal([&](QWidget* modal) {
            asked = true;
            modal->close();
        });
    };
    Memory().SetRegisterValue(2, 5); // a master's or the script's write
    {
        // The block ends the watch together with this step, so that it cannot answer a dialog of
        // the later ones.
        auto w = watch();
        Frm->findChild<QAction*>("CloseMenu")->trigger();
        QApplication::processEvents();
    }
    EXPECT_FALSE(asked);
    // The close above went through without a question, so the edits below need a project again.
    NewProject();
    // Undone back to where it was, nothing is changed.
    TypeCell(Registers(), 1, WordCol, "5");
    EXPECT_TRUE(Frm->ProjectModified());
    Key(Registers(), Qt::Key_Z);
    // The project's state is compared with the stored one: undo makes it unchanged, and the redo
    // below makes it changed again.
    EXPECT_FALSE(Frm->ProjectModified());
    Key(Registers(), Qt::Key_Y);
    EXPECT_TRUE(Frm->ProjectModified());

    {
        auto no
            = OnNextModal([&](QWidget* modal) { static_cast<QMessageBox*>(modal)->button(QMessageBox::No)->click(); });
        Frm->findChild<QAction*>("CloseMenu")->trigger();
    }
    EXPECT_FALSE(Frm->ProjectModified());
}

TEST_F(MainFrmEditingTest, ScriptWindowChangesCountWhenTakenWithOk)
{
    // Each step runs in the script window while it is open, then closes it with Ok or Esc.
    const auto inScriptWindow = [&](const std::function<void(TScriptFrm&)>& Step, bool Ok) {
        // The timer and the references it captures are locals. That works because trigger()
        // returns only after the modal window has closed.
        auto answer = OnNextModal([&](QWidget* modal) {
            auto* frm = qobject_cast<TScriptFrm*>(modal);
            if (!frm) {
                ADD_FAILURE() << "no script window";
                // Closing a dialog of another kind lets the waiting trigger() return, so the test
                // fails instead of hanging.
                modal->close();
                return;
            }
            Step(*frm);
            if (Ok)
                QTest::mouseClick(frm->SaveBtn, Qt::LeftButton);
            else
                frm->reject();
        });
        Frm->findChild<QAction*>("ScriptMenu")->trigger();
    };
    const auto addLine = [](TScriptFrm& Frm) { Frm.SourceEditor->append("\n-- a note\n"); };
    const auto toggle = [](TScriptFrm& Frm) { Frm.ScriptEnableCB->toggle(); };

    NewProject();
    inScriptWindow(addLine, false);
    EXPECT_FALSE(Frm->ProjectModified()) << "left with Esc";
    // An empty step: Ok alone must not mark the project, only a difference in the text or the
    // switch.
    inScriptWindow([](TScriptFrm&) {}, true);
    EXPECT_FALSE(Frm->ProjectModified()) << "Ok on the text as it was";
    inScriptWindow(addLine, true);
    EXPECT_TRUE(Frm->ProjectModified()) << "the text";

    {
        // The changed script makes Close ask. No drops it without a save dialog, so the next
        // project starts unchanged.
        auto no
            = OnNextModal([](QWidget* modal) { static_cast<QMessageBox*>(modal)->button(QMessageBox::No)->click(); });
        Frm->findChild<QAction*>("CloseMenu")->trigger();
    }
    NewProject();
    inScriptWindow(toggle, true);
    EXPECT_TRUE(Frm->ProjectModified()) << "the switch";

    {
        auto no
            = OnNextModal([](QWidget* modal) { static_cast<QMessageBox*>(modal)->button(QMessageBox::No)->click(); });
        Frm->findChild<QAction*>("CloseMenu")->trigger();
    }
    // A stored script, read from its file with the file's line ends.
    CopyExample(Folder);
    TCommandLine options;
    options.Positional = { Folder / "plant.RSIM", "3" };
    Frm->ApplyCommandLine(options);
    // Without this starting point the two checks after it would say nothing about the script
    // window.
    ASSERT_FALSE(Frm->ProjectModified());
    // The editor may hold other line ends than the file; that difference alone must not count as a
    // change.
    inScriptWindow([](TScriptFrm&) {}, true);
    EXPECT_FALSE(Frm->ProjectModified()) << "Ok on the stored text";
    inScriptWindow(addLine, true);
    EXPECT_TRUE(Frm->ProjectModified()) << "the stored text";
}
