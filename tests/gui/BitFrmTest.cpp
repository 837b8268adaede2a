// The 16-bit editor behind a middle click on a register's "Binary" cell, its placement,
// and the bit toggle of the bit table.
#include "GuiTestSupport.h"

#include "emulator/gui/BitFrm.h"

#include <QCheckBox>
#include <QPushButton>
#include <QScreen>

namespace {

// One row of the placement table: Name becomes the end of the generated test's name, Pointer is
// the position passed in and TopLeft the window corner expected back.
struct TPlaceCase {
    const char* Name;
    QPoint Pointer;
    QPoint TopLeft;
};

class PlaceBitFrmTest : public ::testing::TestWithParam<TPlaceCase> { };

// Row counts from 1 as the registers do, the model's rows from 0, hence the subtraction; Col is
// passed on unchanged. visualRect answers in viewport coordinates, so the click goes to the
// viewport and not to the table itself.
void MiddleClick(QTableView* Grid, int Row, int Col)
{
    const QRect cell = Grid->visualRect(Grid->model()->index(Row - 1, Col));
    QTest::mouseClick(Grid->viewport(), Qt::MiddleButton, {}, cell.center());
}

} // namespace

TEST_P(PlaceBitFrmTest, CentresOnThePointerWithinTheDesktop)
{
    // A 339 x 85 window on a 1280 x 900 desktop.
    EXPECT_EQ(PlaceBitFrm(GetParam().Pointer, QSize(339, 85), QRect(0, 0, 1280, 900)), GetParam().TopLeft);
}

// Half the window, rounded down, is 169 by 42, so Middle gives 640 - 169 = 471 and 450 - 42 = 408.
// The edge cases stop at 1280 - 339 = 941 and 900 - 85 = 815, or at 0.
INSTANTIATE_TEST_SUITE_P(Pointers, PlaceBitFrmTest,
    ::testing::ValuesIn(std::vector<TPlaceCase> {
        //  name          pointer            top-left
        { "Middle", { 640, 450 }, { 471, 408 } },
        { "RightEdge", { 1275, 450 }, { 941, 408 } },
        { "BottomEdge", { 640, 899 }, { 471, 815 } },
        { "TopLeftCorner", { 3, 2 }, { 0, 0 } },
        { "BottomRightCorner", { 1279, 899 }, { 941, 815 } },
    }),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Centring gives x = 100 - 200 = -100, and so does the right-hand limit 300 - 400, so the left
// edge has to win with 0. The height fits, which leaves y = 100 - 25 = 75.
TEST(PlaceBitFrm, AWindowWiderThanTheDesktopStartsAtItsLeftEdge)
{
    EXPECT_EQ(PlaceBitFrm({ 100, 100 }, QSize(400, 50), QRect(0, 0, 300, 600)), QPoint(0, 75));
}

TEST_F(TMainFrmTest, MiddleClickOnBinaryEditsTheRegistersBits)
{
    NewProject();
    Memory().SetRegisterValue(3, 5);
    Frm->RefreshGrids();
    TBitFrm* bitFrm = Frm->BitFrm();
    std::vector<int> checked;
    // Set before the click, because the checks right after the click already rely on the handler
    // having run.
    auto answer = OnNextModal([&](QWidget* modal) {
        ASSERT_EQ(modal, bitFrm);
        for (int bit = 0; bit < 16; ++bit)
            if (bitFrm->BitCB(bit)->isChecked())
                checked.push_back(bit);
        // The value 5 has bits 0 and 2 checked; bit 15 adds 32768, which makes 32773.
        bitFrm->findChild<QCheckBox*>("Bit15CB")->click();
        bitFrm->findChild<QPushButton*>("OkBtn")->click();
    });
    MiddleClick(Frm->RegistersWordSGrid(), 3, BinaryCol);
    EXPECT_EQ(checked, (std::vector<int> { 0, 2 }));
    EXPECT_EQ(Memory().GetRegisterValue(3), 32773);

    // Bit 1 would turn 32773 into 32775 if closing the window stored the edit.
    auto cancel = OnNextModal([&](QWidget* modal) {
        static_cast<TBitFrm*>(modal)->BitCB(1)->click();
        modal->close();
    });
    MiddleClick(Frm->RegistersWordSGrid(), 3, BinaryCol);
    EXPECT_EQ(Memory().GetRegisterValue(3), 32773) << "closing the window keeps the value";
}

TEST_F(TMainFrmTest, MiddleClickElsewhereOpensNothing)
{
    NewProject();
    int opened = 0;
    auto answer = OnNextModal([&](QWidget* modal) {
        ++opened;
        modal->close();
    });
    MiddleClick(Frm->RegistersWordSGrid(), 3, HexCol);
    QTest::mouseClick(Frm->RegistersWordSGrid()->viewport(), Qt::LeftButton, {},
        Frm->RegistersWordSGrid()->visualRect(Frm->RegistersWordSGrid()->model()->index(2, BinaryCol)).center());
    // Lets pending events run, so that a window opened with a delay is counted too.
    QTest::qWait(50);
    EXPECT_EQ(opened, 0);
}

TEST_F(TMainFrmTest, BitFrmOpensAgainstTheDesktopsRightEdge)
{
    NewProject();
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    // Two pixels from the right edge, a window centred on the pointer would run off the desktop
    // unless it is pushed back.
    QCursor::setPos(desktop.right() - 2, desktop.center().y());
    QRect placed;
    auto answer = OnNextModal([&](QWidget* modal) {
        placed = modal->frameGeometry();
        modal->close();
    });
    MiddleClick(Frm->RegistersWordSGrid(), 1, BinaryCol);
    EXPECT_EQ(placed.right(), desktop.right());
}

TEST_F(TMainFrmTest, MiddleClickTogglesABit)
{
    NewProject();
    MiddleClick(Frm->BitsSGrid(), 6, BitBinaryCol);
    EXPECT_EQ(Memory().BitCell(6, BitBinaryCol), "1");
    MiddleClick(Frm->BitsSGrid(), 6, BitBinaryCol);
    EXPECT_EQ(Memory().BitCell(6, BitBinaryCol), "0");
    // A middle click in another column of the same row must leave the bit alone.
    MiddleClick(Frm->BitsSGrid(), 6, BitInfoCol);
    EXPECT_EQ(Memory().BitCell(6, BitBinaryCol), "0");
}
