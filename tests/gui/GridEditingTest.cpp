// Typing into the memory tables: what each column takes, how Enter and leaving a cell
// commit, and the failures a commit reports.
#include "GuiTestSupport.h"

#include "emulator/core/memory/RegisterViews.h"
#include "emulator/core/memory/ValueViews.h"

#include <QClipboard>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>

#include <gmock/gmock.h>

namespace {

// One column of the register table with the keys typed into it. Refused keys are dropped one by
// one and the rest still arrive, so Kept is Typed without them.
struct TKeyCase {
    const char* Name;
    int Col;
    const char* Typed;
    const char* Kept; // what the editor holds afterwards
};

class RegisterKeyFilterTest : public TMainFrmTest, public ::testing::WithParamInterface<TKeyCase> { };

} // namespace

TEST_P(RegisterKeyFilterTest, EditorKeepsOnlyTheKeysItsColumnTakes)
{
    NewProject();
    ShowEveryColumn();
    QLineEdit* editor = OpenEditor(Frm->RegistersWordSGrid(), 3, GetParam().Col);
    ASSERT_NE(editor, nullptr);
    editor->clear();
    // Key by key with the text each key types, as a keyboard beyond ASCII sends it.
    for (const QChar c : QString::fromUtf8(GetParam().Typed)) {
        QKeyEvent press(QEvent::KeyPress, c.isLetterOrNumber() ? c.toUpper().unicode() : 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(editor, &press);
    }
    EXPECT_EQ(editor->text(), QString::fromUtf8(GetParam().Kept));
}

INSTANTIATE_TEST_SUITE_P(Columns, RegisterKeyFilterTest,
    ::testing::ValuesIn(std::vector<TKeyCase> {
        //  name               column     typed            kept
        { "WordDigitsAndSign", WordCol, "-12ab3.e", "-123" },
        { "DWordDigitsAndSign", DWordCol, "x-70000,", "-70000" },
        { "FloatPointNoExponent", FloatCol, "-1.5e3,", "-1.53" },
        { "HexLettersUpToF", HexCol, "fFgG1z", "fF1" },
        { "BinaryOnlyZeroOne", BinaryCol, "1021a1", "1011" },
        { "InfoEverything", InfoCol, "Pump; 3 \"on\"", "Pump; 3 \"on\"" },
        { "NoEverything", NoCol, "x-1", "x-1" },
        { "ValueDigitsOnly", ValueCol, "-12a.3", "123" },
        { "Int32DigitsAndSign", ViewColumn(TValueView::Int32), "-1x2.5e", "-125" },
        { "UInt32DigitsOnly", ViewColumn(TValueView::UInt32), "-4+2", "42" },
        { "Int64DigitsAndSign", ViewColumn(TValueView::Int64), "-9,2", "-92" },
        { "UInt64DigitsOnly", ViewColumn(TValueView::UInt64), "1e8-", "18" },
        { "DoubleWithExponent", ViewColumn(TValueView::Double), "-1.5e+3x,", "-1.5e+3" },
        { "TextAsciiOnly", ViewColumn(TValueView::Text),
            "A\xC3\xA4"
            "B",
            "AB" },
        { "SwappedTextAsciiOnly", ViewColumn(TValueView::SwappedText), "\\x0\xE2\x82\xAC", "\\x0" },
    }),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(TMainFrmTest, ShortcutsDoNotBypassTheFilter)
{
    NewProject();
    QApplication::clipboard()->setText("abc");
    QLineEdit* editor = OpenEditor(Frm->RegistersWordSGrid(), 1, WordCol);
    editor->clear();
    // "abc" holds no key the Word column takes, so a paste that went round the filter would show
    // at once.
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(editor->text(), "");
}

namespace {

struct TCommitCase {
    const char* Name;
    int Row;
    int Col;
    const char* Typed;
    std::vector<std::pair<int, uint16_t>> Registers; // register number, value after Enter
    TByteOrder Order = TByteOrder::CDAB;
};

class RegisterCommitTest : public TMainFrmTest, public ::testing::WithParamInterface<TCommitCase> { };

} // namespace

TEST_P(RegisterCommitTest, EnterStoresTheValueAndRewritesTheRow)
{
    NewProject();
    Memory().SetByteOrder(GetParam().Order);
    Memory().SetRegisterValue(GetParam().Row, 0x1234);
    QLineEdit* editor = OpenEditor(Frm->RegistersWordSGrid(), GetParam().Row, GetParam().Col);
    editor->clear();
    QTest::keyClicks(editor, GetParam().Typed);
    QTest::keyClick(editor, Qt::Key_Return);
    for (const auto& [regNo, value] : GetParam().Registers)
        EXPECT_EQ(Memory().GetRegisterValue(regNo), value) << "register " << regNo;
    // The second commit ran with no editor open: every view of the row is the value's own.
    Frm->RefreshGrids();
    const uint16_t value = Memory().GetRegisterValue(GetParam().Row);
    for (const int col : { WordCol, HexCol, BinaryCol })
        EXPECT_EQ(Shown(Frm->RegistersWordSGrid(), GetParam().Row, col).toStdString(),
            RegisterViewText(static_cast<TRegisterColumn>(col), value));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, RegisterCommitTest,
    ::testing::ValuesIn(std::vector<TCommitCase> {
        //  name                row col        typed       registers after
        { "HexFF", 5, HexCol, "FF", { { 5, 255 } } },
        { "WordMinusOneWraps", 5, WordCol, "-1", { { 5, 65535 } } },
        { "Word70000KeepsLowBits", 5, WordCol, "70000", { { 5, 4464 } } },
        { "FloatOneAndAHalf", 10, FloatCol, "1.5", { { 10, 0x0000 }, { 11, 0x3FC0 } } },
        { "DWordOverTwoRegisters", 3, DWordCol, "74565", { { 3, 9029 }, { 4, 1 } } },
        { "FloatHighWordFirst", 10, FloatCol, "1.5", { { 10, 0x3FC0 }, { 11, 0x0000 } }, TByteOrder::ABCD },
        { "DWordHighWordFirst", 3, DWordCol, "74565", { { 3, 1 }, { 4, 9029 } }, TByteOrder::ABCD },
        { "EmptyBinaryIsZero", 5, BinaryCol, "", { { 5, 0 } } },
        { "BinaryDigits", 5, BinaryCol, "101", { { 5, 5 } } },
    }),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(TMainFrmTest, HexCommitShowsInTheNeighbouringViews)
{
    NewProject();
    QLineEdit* editor = OpenEditor(Frm->RegistersWordSGrid(), 5, HexCol);
    editor->clear();
    QTest::keyClicks(editor, "FF");
    QTest::keyClick(editor, Qt::Key_Return);
    Frm->RefreshGrids();
    QTableView* grid = Frm->RegistersWordSGrid();
    EXPECT_EQ(Shown(grid, 5, WordCol), "255");
    EXPECT_EQ(Shown(grid, 5, HexCol), "00FF");
    EXPECT_EQ(Shown(grid, 5, BinaryCol), "0000000011111111");
    // Row 4 combines register 4 as low word, here 0, with register 5 as high word: 255 * 65536 =
    // 16711680. A change to one register therefore also changes the row above it.
    EXPECT_EQ(Shown(grid, 4, DWordCol), QString::number(255 * 65536))
        << "the register before reads it as its high word";
}

TEST(RegisterEditing, EnterStoresAndOnlyTheSecondCommitRewritesTheRow)
{
    // While the editor is open the first commit stores the value but leaves the typed
    // text and the row's other views alone; the commit on leaving rewrites them.
    TSlaveMemory memory;
    memory.FillRegisters(true, 0);
    TRegisterEditRules editing(memory);
    QLineEdit editor;
    editor.setText("ff");
    editing.GetEditText(5, HexCol);
    const QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_EQ(editing.KeyPress(editor, enter), TKeyAction::Close);
    EXPECT_EQ(memory.GetRegisterValue(5), 255);
    EXPECT_EQ(memory.RegisterCell(5, HexCol), "ff");
    EXPECT_EQ(memory.RegisterCell(5, WordCol), "0");
    EXPECT_EQ(memory.RegisterCell(4, DWordCol), QString::number(255 * 65536).toStdString());
    editing.ExitCell(5, HexCol, "ff");
    EXPECT_EQ(memory.RegisterCell(5, HexCol), "00FF");
    EXPECT_EQ(memory.RegisterCell(5, WordCol), "255");
    EXPECT_EQ(memory.RegisterCell(5, BinaryCol), "0000000011111111");
}

TEST_F(TMainFrmTest, LeavingTheCellCommitsAsEnterDoes)
{
    NewProject();
    QLineEdit* editor = OpenEditor(Frm->RegistersWordSGrid(), 8, WordCol);
    editor->clear();
    QTest::keyClicks(editor, "-2");
    // No Enter is sent, so the move to another cell is all that can commit. -2 is stored as 65534,
    // which is FFFE in hex.
    LeaveCell(Frm->RegistersWordSGrid(), 12, InfoCol);
    EXPECT_EQ(Memory().GetRegisterValue(8), 65534);
    EXPECT_EQ(Memory().RegisterCell(8, HexCol), "FFFE");
}

TEST_F(TMainFrmTest, CommitReachesTheViewsThroughTheModelBeforeTheNextRefresh)
{
    NewProject();
    QAbstractItemModel* model = Frm->RegistersWordSGrid()->model();
    QLineEdit* editor = OpenEditor(Frm->RegistersWordSGrid(), 5, HexCol);
    editor->setText("ff");
    const QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_EQ(changed.count(), 1);
    const auto first = changed[0][0].value<QModelIndex>();
    const auto last = changed[0][1].value<QModelIndex>();
    EXPECT_EQ(first.row(), 1) << "the three registers before show the value in their DWord and 64-bit views";
    EXPECT_EQ(last.row(), 7) << "a 64-bit view writes the three registers after";
    EXPECT_EQ(model->data(model->index(4, HexCol)).toString(), "00FF");
    EXPECT_TRUE(model->setData(model->index(4, ValueCol), "65535")) << "the value column takes an unsigned value";
    EXPECT_EQ(Memory().GetRegisterValue(5), 65535);
    EXPECT_EQ(model->data(model->index(4, WordCol)).toString(), "-1");
}

namespace {

struct TFailureCase {
    const char* Name;
    int Col;
    const char* Typed;
    const char* Message; // part of the error report's text
    bool KeepsText = true; // the cell keeps what was typed (the value and the computed views keep none)
};

class RegisterCommitFailureTest : public TMainFrmTest, public ::testing::WithParamInterface<TFailureCase> { };

} // namespace

TEST_P(RegisterCommitFailureTest, ReportsKeepsTheValueAndTheTypedText)
{
    NewProject();
    ShowEveryColumn();
    const uint16_t before[] = { 77, 88, 99, 111 };
    for (int i = 0; i < 4; ++i)
        Memory().SetRegisterValue(6 + i, before[i]);
    QLineEdit* editor = OpenEditor(Frm->RegistersWordSGrid(), 6, GetParam().Col);
    const QPointer<QLineEdit> alive(editor);
    editor->clear();
    QTest::keyClicks(editor, GetParam().Typed);
    QString reported;
    auto answer = OnNextModal([&](QWidget* modal) {
        reported = static_cast<QMessageBox*>(modal)->text();
        modal->close();
    });
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_THAT(reported.toStdString(), ::testing::HasSubstr(GetParam().Message));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Memory().GetRegisterValue(6 + i), before[i]) << "register " << 6 + i;
    if (GetParam().KeepsText) {
        EXPECT_EQ(Memory().RegisterCell(6, static_cast<TRegisterColumn>(GetParam().Col)), GetParam().Typed);
    }
    ASSERT_FALSE(alive.isNull());
    EXPECT_TRUE(editor->isVisible()) << "the editor stays open";
    EXPECT_EQ(editor->text(), GetParam().Typed);
}

INSTANTIATE_TEST_SUITE_P(Cases, RegisterCommitFailureTest,
    ::testing::ValuesIn(std::vector<TFailureCase> {
        //  name              column    typed                          reported
        { "EmptyWord", WordCol, "", "not a valid integer" },
        { "LoneMinusWord", WordCol, "-", "not a valid integer" },
        { "LoneMinusDWord", DWordCol, "-", "not a valid integer" },
        { "DWordBeyond32Bits", DWordCol, "4294967296", "not a valid integer" },
        { "EmptyHex", HexCol, "", "not a valid integer" },
        { "LonePointFloat", FloatCol, ".", "not a valid floating point" },
        { "LoneMinusFloat", FloatCol, "-", "not a valid floating point" },
        { "TwoPointsFloat", FloatCol, "1.2.3", "not a valid floating point" },
        { "FloatBeyondSingle", FloatCol, "340282350000000000000000000000000000001", "overflow" },
        { "ValueBeyond16Bits", ValueCol, "65536", "'65536' is not a value from 0 to 65535", false },
        { "EmptyValue", ValueCol, "", "is not a value from 0 to 65535", false },
        { "Int32Beyond", ViewColumn(TValueView::Int32), "2147483648", "from -2147483648 to 2147483647", false },
        { "UInt32Beyond", ViewColumn(TValueView::UInt32), "4294967296", "from 0 to 4294967295", false },
        { "Int64Below", ViewColumn(TValueView::Int64), "-9223372036854775809", "from -9223372036854775808 to", false },
        { "UInt64Beyond", ViewColumn(TValueView::UInt64), "18446744073709551616", "to 18446744073709551615", false },
        { "DoubleBeyond", ViewColumn(TValueView::Double), "1e999", "to 1.7976931348623157E+308", false },
        { "DoubleLoneExponent", ViewColumn(TValueView::Double), "e5", "'e5' is not a value", false },
        { "TextThreeCharacters", ViewColumn(TValueView::Text), "ABC", "'ABC' is not two ASCII characters", false },
        { "TextBadEscape", ViewColumn(TValueView::SwappedText), "\\x4", "is not two ASCII characters", false },
    }),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(TMainFrmTest, BitEnterCommitsAndKeepsTheEditorOpen)
{
    NewProject();
    QLineEdit* editor = OpenEditor(Frm->BitsSGrid(), 4, BitBinaryCol);
    QTest::keyClick(editor, Qt::Key_1);
    EXPECT_EQ(editor->text(), "1");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(Memory().GetBitValue(4));
    EXPECT_EQ(QApplication::focusWidget(), editor) << "Enter leaves the bit editor open";
    QTest::keyClicks(editor, "a2");
    EXPECT_EQ(editor->text(), "1") << "only 0 and 1 pass";
    QTest::keyClick(editor, Qt::Key_0);
    EXPECT_EQ(editor->text(), "0") << "the cell holds one character";
    // The 0 was typed but not entered, so memory still holds the 1 until the focus leaves the
    // cell.
    LeaveCell(Frm->BitsSGrid(), 9, BitInfoCol);
    EXPECT_FALSE(Memory().GetBitValue(4)) << "leaving commits once more";
    EXPECT_EQ(Memory().BitCell(4, BitBinaryCol), "0");
}

// The two tables are committed in different ways, the register note by Enter and the bit note by
// leaving the cell. The semicolon must survive as plain text.
TEST_F(TMainFrmTest, InfoTextStaysInTheCellOfBothTables)
{
    NewProject();
    QLineEdit* editor = OpenEditor(Frm->RegistersWordSGrid(), 2, InfoCol);
    QTest::keyClicks(editor, "Level; tank 1");
    QTest::keyClick(editor, Qt::Key_Return);
    editor = OpenEditor(Frm->BitsSGrid(), 3, BitInfoCol);
    QTest::keyClicks(editor, "Pump on");
    LeaveCell(Frm->BitsSGrid(), 1, BitNoCol);
    EXPECT_EQ(Memory().RegisterCell(2, InfoCol), "Level; tank 1");
    EXPECT_EQ(Memory().BitCell(3, BitInfoCol), "Pump on");
    // A note is no value: committing it leaves the register alone.
    EXPECT_EQ(Memory().GetRegisterValue(2), 0);
}
