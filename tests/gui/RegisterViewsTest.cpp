// The register table's computed views and the tables' address bases: the header's column
// menu, what each view shows in each byte order and stores (its key filter and range
// check are among the other columns' in GridEditingTest), and the settings file that keeps
// both choices.
#include "GuiTestSupport.h"

#include "common/files/IniFile.h"
#include "emulator/core/memory/ValueViews.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>

#include <gmock/gmock.h>

#include <cstdlib>

namespace {

// Logical column numbers of the computed views. They do not tell the order on screen, which the
// header keeps as visual positions.
constexpr int Int32Col = ViewColumn(TValueView::Int32);
constexpr int UInt32Col = ViewColumn(TValueView::UInt32);
constexpr int Int64Col = ViewColumn(TValueView::Int64);
constexpr int UInt64Col = ViewColumn(TValueView::UInt64);
constexpr int DoubleCol = ViewColumn(TValueView::Double);
constexpr int TextCol = ViewColumn(TValueView::Text);
constexpr int SwappedTextCol = ViewColumn(TValueView::SwappedText);

// Adds short ways to the register table and the view actions on top of the main window's fixture.
// ViewAction finds an action by its object name, "View" and the view's name, and gives null when
// there is none, so a misspelt name crashes the test at the call that uses it.
class TRegisterViewsTest : public TMainFrmTest {
protected:
    QTableView* Grid() const { return Frm->RegistersWordSGrid(); }
    QAction* ViewAction(const char* Name) const { return Frm->findChild<QAction*>(QString("View") + Name); }
};

TEST_F(TRegisterViewsTest, TheHeadersMenuShowsEachViewBeforeInfoAndTheSettingsFileKeepsTheChoice)
{
    CopyExample(Folder);
    TCommandLine options;
    options.Positional = { Folder / "plant.RSIM", "29" };
    Frm->ApplyCommandLine(options);
    // Starts without a settings file, so that what is read from it further down was written by the
    // triggers in this test.
    std::filesystem::remove(Frm->SettingsFile());

    auto* menu = Frm->findChild<QMenu*>("RegisterViewsMenu");
    QStringList shown;
    QStringList offered;
    for (QAction* action : menu->actions())
        if (action->isCheckable()) {
            // Separators and plain commands in the menu are not checkable and so stay out of both
            // lists.
            offered << action->text();
            if (action->isChecked())
                shown << action->text();
        }
    EXPECT_EQ(
        offered.join(" "), "Value Word DWord Float Hex Binary Int32 UInt32 Int64 UInt64 Double Text Text swapped");
    EXPECT_EQ(shown.join(" "), "Word DWord Float Hex Binary");
    // The menu's columns in their order: the file's from "Value" to "Binary", then the views.
    for (int i = 0; i < offered.size(); ++i) {
        // The menu's first six entries, Value to Binary, are consecutive columns from ValueCol.
        // The views are numbered from RegisterColCount on, so entry 6, Int32, is RegisterColCount
        // itself and entry 7, UInt32, the one after it.
        const int col = i < BinaryCol ? ValueCol + i : RegisterColCount + i - BinaryCol;
        EXPECT_EQ(Grid()->isColumnHidden(col), !shown.contains(offered[i])) << offered[i].toStdString();
    }

    QHeaderView* header = Grid()->horizontalHeader();
    // Emitting the signal stands in for a right click. The menu must open without blocking, or the
    // check after this line would not be reached while it is up.
    emit header->customContextMenuRequested(QPoint(10, 5));
    EXPECT_TRUE(menu->isVisible()) << "the header's context menu";
    menu->close();

    // Each trigger toggles its column: Int64 was hidden and appears, Word was shown and goes.
    ViewAction("Int64")->trigger();
    ViewAction("Word")->trigger();
    EXPECT_FALSE(Grid()->isColumnHidden(Int64Col));
    EXPECT_GT(Grid()->columnWidth(Int64Col), 0);
    // Visual positions are compared because a view added later has to stand left of Info whatever
    // its logical number is.
    EXPECT_LT(header->visualIndex(Int64Col), header->visualIndex(InfoCol)) << "Info stays last";
    EXPECT_TRUE(Grid()->isColumnHidden(WordCol));
    // The file names the shown columns in the menu's order, separated by commas; Word is gone and
    // Int64 comes after Binary.
    EXPECT_EQ(TIniFile(Frm->SettingsFile()).ReadString("MainFrm", "RegisterViews", ""), "DWord,Float,Hex,Binary,Int64");
    // A table rebuilt (another count) keeps the columns shown and their order.
    Memory().SetNumRegisters(50);
    Memory().FillRegisters(false, 0);
    Frm->RefreshGrids();
    EXPECT_FALSE(Grid()->isColumnHidden(Int64Col));
    EXPECT_TRUE(Grid()->isColumnHidden(WordCol));
    // The logical index of the last visual section, so Info must still be at the right end after
    // the rebuild.
    EXPECT_EQ(header->logicalIndex(header->count() - 1), InfoCol);

    // A window that starts later takes the views and the base from the file.
    TIniFile ini(Frm->SettingsFile());
    // Three cases in one value: "value" is matched without regard to case, "Text" as written, and
    // "Unknown" must be passed over without harm to the others. Columns that the list does not
    // name, such as DWord, become hidden.
    ini.WriteString("MainFrm", "RegisterViews", "value,Text,Unknown");
    ini.WriteString("MainFrm", "AddressBase", "PLC");
    ini.UpdateFile();
    Frm->RestorePlacement();
    for (const int col : { int { ValueCol }, TextCol })
        EXPECT_FALSE(Grid()->isColumnHidden(col)) << col;
    for (const int col : { int { DWordCol }, Int64Col })
        EXPECT_TRUE(Grid()->isColumnHidden(col)) << col;
    EXPECT_TRUE(ViewAction("Text")->isChecked());
    EXPECT_FALSE(ViewAction("Int64")->isChecked());
    // With the PLC base, the first register is shown as 40001, although it is still row 1 for the
    // test.
    EXPECT_EQ(Shown(Grid(), 1, NoCol), "40001");
    EXPECT_TRUE(Frm->findChild<QAction*>("AddressBasePLC")->isChecked());
    std::filesystem::remove(Frm->SettingsFile());
}

TEST_F(TRegisterViewsTest, EachViewShowsTheRegistersInTheChosenByteOrder)
{
    NewProject();
    // The bytes are the characters "ABCDEFGH", two to a register with the first in the high byte,
    // so every byte differs and any wrong swap changes the result.
    const uint16_t words[] = { 0x4142, 0x4344, 0x4546, 0x4748 };
    for (int i = 0; i < 4; ++i)
        Memory().SetRegisterValue(10 + i, words[i]);
    // The Int32 texts come from registers 10 and 11: ABCD reads 0x41424344, CDAB swaps the words
    // to 0x43444142, BADC swaps the bytes in each word to 0x42414443, and DCBA does both,
    // 0x44434241. The 64-bit views treat registers 10 to 13 alike; with CDAB all four words are
    // reversed, giving 0x4748454643444142.
    const struct {
        TByteOrder Order;
        const char* Int32;
        const char* Int64;
        const char* Double;
    } cases[] = {
        { TByteOrder::ABCD, "1094861636", "4702394921427289928", "2393736.541207228" },
        { TByteOrder::CDAB, "1128546626", "5136431543094624578", "2.5204035531374922E+35" },
        { TByteOrder::BADC, "1111573571", "4774172135721879623", "148319407242.56467" },
        { TByteOrder::DCBA, "1145258561", "5208208757389214273", "1.5839800103804824E+40" },
    };
    for (const auto& [order, int32, int64, real] : cases) {
        SCOPED_TRACE(ByteOrderName(order));
        Memory().SetByteOrder(order);
        EXPECT_EQ(Shown(Grid(), 10, Int32Col), int32);
        EXPECT_EQ(Shown(Grid(), 10, UInt32Col), int32) << "positive: both read alike";
        EXPECT_EQ(Shown(Grid(), 10, Int64Col), int64);
        EXPECT_EQ(Shown(Grid(), 10, UInt64Col), int64);
        EXPECT_EQ(Shown(Grid(), 10, DoubleCol), real);
        EXPECT_EQ(Shown(Grid(), 10, TextCol), "AB") << "the text views keep to their own byte order";
        EXPECT_EQ(Shown(Grid(), 10, SwappedTextCol), "BA");
    }
    Memory().SetByteOrder(TByteOrder::ABCD);
    // Sets the sign bit, so that the signed and unsigned views must part: 0xFFFF434445464748 is
    // -207514477639864 signed, and 2^64 minus that amount unsigned.
    Memory().SetRegisterValue(10, 0xFFFF);
    EXPECT_EQ(Shown(Grid(), 10, Int64Col), "-207514477639864");
    EXPECT_EQ(Shown(Grid(), 10, UInt64Col), "18446536559231911752");
    EXPECT_EQ(Shown(Grid(), 10, ValueCol), "65535");

    // A master's write to register 13 repaints the rows whose 64-bit views read it.
    Frm->RefreshGrids();
    // The spy is set up after a refresh, so the first signal it records belongs to the change of
    // register 13. Its first argument is the top left index; that must reach up to register 10,
    // whose 64-bit value spans registers 10 to 13.
    const QSignalSpy changed(Grid()->model(), &QAbstractItemModel::dataChanged);
    Memory().SetRegisterValue(13, 1);
    Frm->RefreshGrids();
    ASSERT_GE(changed.count(), 1);
    EXPECT_LE(changed[0][0].value<QModelIndex>().row(), 9) << "register 10 is model row 9";
}

// One value typed into a view's cell at register 5. Typed is also the text expected back from the
// view, so it must be written just as the view formats it.
struct TViewCommitCase {
    const char* Name;
    int Col;
    const char* Typed;
    std::vector<uint16_t> Registers; // registers 5 on after Enter
    TByteOrder Order = TByteOrder::CDAB;
};

class ViewCommitTest : public TRegisterViewsTest, public ::testing::WithParamInterface<TViewCommitCase> { };

TEST_P(ViewCommitTest, EnterStoresTheValueOverItsRegistersAndTheViewShowsIt)
{
    NewProject();
    ShowEveryColumn();
    Memory().SetByteOrder(GetParam().Order);
    // Fills one register more than the widest view covers: 64 bits take registers 5 to 8, and 9
    // must keep the fill value.
    for (int regNo = 5; regNo <= 9; ++regNo)
        Memory().SetRegisterValue(regNo, 0x1234);
    QLineEdit* editor = OpenEditor(Grid(), 5, GetParam().Col);
    // The editor may open with the cell's present text, which would otherwise run together with
    // the typed one.
    editor->clear();
    QTest::keyClicks(editor, GetParam().Typed);
    QTest::keyClick(editor, Qt::Key_Return);
    const std::vector<uint16_t>& expected = GetParam().Registers;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(Memory().GetRegisterValue(5 + static_cast<int>(i)), expected[i]) << "register " << 5 + i;
    EXPECT_EQ(Memory().GetRegisterValue(5 + static_cast<int>(expected.size())), 0x1234) << "no register more";
    EXPECT_EQ(Shown(Grid(), 5, GetParam().Col), GetParam().Typed);
    // A message box refusing the value would be the active modal widget here.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The rows pair a value with the order of its words. As Int32, -2 is 0xFFFFFFFE, which CDAB stores
// low word first as FFFE, FFFF. As Int64 in BADC the words keep their order and only the last,
// FFFE, shows the byte swap as FEFF. The double 1.5 is 0x3FF8000000000000, so just its high word
// is not zero, and its place tells the word order. A single character fills the high byte and
// leaves the low one zero.
INSTANTIATE_TEST_SUITE_P(Views, ViewCommitTest,
    ::testing::ValuesIn(std::vector<TViewCommitCase> {
        //  name                column       typed        registers 5..
        { "ValueMax", ValueCol, "65535", { 65535 } },
        { "Int32MinusTwo", Int32Col, "-2", { 0xFFFE, 0xFFFF } },
        { "UInt32HighWordFirst", UInt32Col, "305419896", { 0x1234, 0x5678 }, TByteOrder::ABCD },
        { "Int64BytesSwapped", Int64Col, "-2", { 0xFFFF, 0xFFFF, 0xFFFF, 0xFEFF }, TByteOrder::BADC },
        { "UInt64Max", UInt64Col, "18446744073709551615", { 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF }, TByteOrder::DCBA },
        { "DoubleHighWordFirst", DoubleCol, "1.5", { 0x3FF8, 0, 0, 0 }, TByteOrder::ABCD },
        { "DoubleLowWordFirst", DoubleCol, "-0.125", { 0, 0, 0, 0xBFC0 } },
        { "TextHighByteFirst", TextCol, "AB", { 0x4142 } },
        { "TextOneCharacter", TextCol, "A", { 0x4100 } },
        { "SwappedText", SwappedTextCol, "AB", { 0x4241 } },
    }),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(TRegisterViewsTest, EachAddressBaseNumbersBothTablesAndGoToTakesTheShownForm)
{
    NewProject();
    QTableView* bits = Frm->BitsSGrid();
    const struct {
        const char* Action;
        const char* Register1;
        const char* Bit1;
        const char* GotoRegister; // reaches register 10
        const char* GotoBit; // reaches bit 5
        const char* Refused; // a register text of another form
    } cases[] = {
        { "AddressBase0", "0", "0", "9", "4", "" },
        { "AddressBase1", "1", "1", "10", "5", "0" },
        { "AddressBasePLC", "40001", "00001", "40010", "00005", "30010" },
    };
    for (const auto& [action, register1, bit1, gotoRegister, gotoBit, refused] : cases) {
        SCOPED_TRACE(action);
        Frm->findChild<QAction*>(action)->trigger();
        EXPECT_EQ(Shown(Grid(), 1, NoCol), register1);
        EXPECT_EQ(Shown(bits, 1, BitNoCol), bit1);
        // The stored text of the first row is "0" under each base; choosing a base renumbers only
        // what is displayed.
        EXPECT_EQ(Grid()->model()->index(0, NoCol).data(Qt::EditRole).toString(), "0") << "the editor gets the text";
        // Moves the current cell far from the target, so that row 9 can only be reached by the
        // jump itself.
        Grid()->setCurrentIndex(Grid()->model()->index(500, HexCol));
        {
            // The answer is prepared before the trigger that asks for it, and the block ends its
            // lifetime before the next one is made.
            const auto answer = AnswerInputBox(gotoRegister);
            Frm->findChild<QAction*>("GotoRegisterMenu")->trigger();
        }
        EXPECT_EQ(Grid()->currentIndex().row(), 9);
        {
            // A refused text must leave the current cell where the previous jump put it. With the
            // PLC base, 30010 has a register's length but not the leading 4 of this table.
            const auto answer = AnswerInputBox(refused);
            Frm->findChild<QAction*>("GotoRegisterMenu")->trigger();
        }
        EXPECT_EQ(Grid()->currentIndex().row(), 9) << "stays";
        {
            const auto answer = AnswerInputBox(gotoBit);
            Frm->findChild<QAction*>("GotoBitMenu")->trigger();
        }
        EXPECT_EQ(bits->currentIndex().row(), 4);
    }
    // A "No" text that is not the row's fill number shows as it is.
    Memory().SetRegisterCell(3, NoCol, "pump");
    EXPECT_EQ(Shown(Grid(), 3, NoCol), "pump");
}

TEST_F(TRegisterViewsTest, SixtyFourBitValuesThatPymodbusWritesShowInTheWindow)
{
    NewProject();
    ShowEveryColumn();
    // Must agree with the payload builder in the script: big word order with little byte order is
    // BADC.
    Memory().SetByteOrder(TByteOrder::BADC);
    Frm->findChild<QAction*>("ConnectMenu")->trigger();
    ASSERT_TRUE(Frm->Emulator().Running());
    // The port is read after the emulator has started. The script is passed in double quotes
    // through the shell, so its own strings use single quotes. All three values go out in one
    // write of twelve registers.
    const std::string command = "/usr/bin/python3 -c \""
                                "from pymodbus.client import ModbusTcpClient\n"
                                "from pymodbus.constants import Endian\n"
                                "from pymodbus.payload import BinaryPayloadBuilder\n"
                                "c = ModbusTcpClient('127.0.0.1', port="
        + std::to_string(Frm->Emulator().ServerPort())
        + ", timeout=3, retries=0)\n"
          "assert c.connect()\n"
          "b = BinaryPayloadBuilder(byteorder=Endian.Little, wordorder=Endian.Big)\n"
          "b.add_64bit_int(-72623859790382856)\n"
          "b.add_64bit_uint(18446744073709551615)\n"
          "b.add_64bit_float(-0.125)\n"
          "assert not c.write_registers(20, b.to_registers(), slave=1).isError()\n"
          "\"";
    // Python leaves with a code other than 0 when one of its assertions fails, so 0 means that it
    // connected and the write was accepted. The call blocks until then and is therefore kept off
    // this thread.
    EXPECT_EQ(OffThread([&] { return std::system(command.c_str()); }), 0);
    // Address 20 is register 21.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Shown(Grid(), 21, Int64Col) == "-72623859790382856"; }, 5000))
        << Shown(Grid(), 21, Int64Col).toStdString();
    // Each value takes four registers: 21 to 24, 25 to 28 and 29 to 32.
    EXPECT_EQ(Shown(Grid(), 25, UInt64Col), "18446744073709551615");
    EXPECT_EQ(Shown(Grid(), 29, DoubleCol), "-0.125");
    EXPECT_EQ(Memory().GetRegisterValue(21), 0xFDFE) << "BADC: the high word FEFD first, its bytes swapped";
}

} // namespace
