// The input tables in the window: their own pages in the two panes, set from the
// configuration dialog, and the row menu's gaps and read-only ranges, greyed with a tooltip.
#include "GuiTestSupport.h"
#include "ModalDialog.h"
#include "TypeText.h"

#include "common/qt/SpinField.h"
#include "emulator/gui/ConfigFrm.h"

#include <QClipboard>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

#include <gmock/gmock.h>

namespace {

QStringList PageNames(const QTabWidget* Pane)
{
    QStringList names;
    for (int i = 0; i < Pane->count(); ++i)
        names << Pane->tabText(i);
    return names;
}

class InputPagesTest : public TMainFrmTest {
protected:
    // Runs Config, choosing the modes (combo box indexes) and the counts.
    void Configure(int Registers, const char* NumInputRegisters, int Bits, const char* NumDiscreteInputs)
    {
        WhenModalShown<TConfigFrm>([=](TConfigFrm& dialog) {
            ASSERT_NE(dialog.InputTables, nullptr);
            dialog.InputTables->InputRegistersCB->setCurrentIndex(Registers);
            Type(dialog.InputTables->NumInputRegEdit, NumInputRegisters);
            dialog.InputTables->DiscreteInputsCB->setCurrentIndex(Bits);
            Type(dialog.InputTables->NumDiscreteEdit, NumDiscreteInputs);
            dialog.SaveBtn->click();
        });
        Frm->findChild<QAction*>("ConfigMenu")->trigger();
        QApplication::processEvents();
    }

    TSlaveTables& Tables() { return Frm->Emulator().Tables; }
};

} // namespace

TEST_F(InputPagesTest, OwnTablesGetPagesOfTheirOwnAndTheSinglePagesComeBack)
{
    NewProject();
    EXPECT_EQ(PageNames(Frm->RegisterPages()), QStringList { "Registers" });
    EXPECT_EQ(PageNames(Frm->BitPages()), QStringList { "Bits" });

    Configure(2, "20", 1, "8");
    EXPECT_EQ(Tables().InputRegisters(), TInputRegisterMode::Own);
    EXPECT_EQ(Tables().DiscreteInputs(), TDiscreteInputMode::Own);
    EXPECT_EQ(PageNames(Frm->RegisterPages()), (QStringList { "Holding registers", "Input registers" }));
    EXPECT_EQ(PageNames(Frm->BitPages()), (QStringList { "Coils", "Discrete inputs" }));
    EXPECT_TRUE(Frm->ProjectModified());

    // The pages show the own tables, a script's or a master's writes included.
    Tables().SetRegister(TMemoryTable::InputRegisters, 20, 4660);
    Tables().SetBit(TMemoryTable::DiscreteInputs, 8, true);
    Frm->RefreshGrids();
    QTableView* inputs = Frm->InputRegistersSGrid();
    EXPECT_EQ(inputs->model()->rowCount(), 21);
    EXPECT_TRUE(inputs->isRowHidden(20)) << "the spare row";
    EXPECT_EQ(Shown(inputs, 20, HexCol), "1234");
    EXPECT_EQ(Shown(Frm->DiscreteInputsSGrid(), 8, BitBinaryCol), "1");
    EXPECT_EQ(Shown(Frm->RegistersWordSGrid(), 20, HexCol), "0000") << "the holding registers are apart";

    // The user edits an own table as any other, with undo.
    Frm->RegisterPages()->setCurrentWidget(inputs);
    // The closed dialog may leave no window active, and the editor would get no focus.
    Frm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Frm.get()));
    QLineEdit* editor = OpenEditor(inputs, 1, WordCol);
    ASSERT_NE(editor, nullptr);
    editor->clear();
    QTest::keyClicks(editor, "77");
    QTest::keyClick(editor, Qt::Key_Return);
    LeaveCell(inputs, 2, NoCol);
    EXPECT_EQ(Frm->Emulator().InputMemory.GetRegisterValue(1), 77);
    Frm->History().Undo();
    EXPECT_EQ(Frm->Emulator().InputMemory.GetRegisterValue(1), 0);

    // Paste reaches the page's own table, and only as many rows as it has.
    QApplication::clipboard()->setText("5\n6");
    inputs->setFocus();
    inputs->setCurrentIndex(inputs->model()->index(18, WordCol));
    Frm->findChild<QAction*>("PasteCellsMenu")->trigger();
    EXPECT_EQ(Frm->Emulator().InputMemory.GetRegisterValue(19), 5);
    EXPECT_EQ(Frm->Emulator().InputMemory.GetRegisterValue(20), 6);
    EXPECT_EQ(Frm->Emulator().Memory.GetRegisterValue(19), 0);

    Configure(1, "20", 0, "8");
    EXPECT_EQ(Tables().InputRegisters(), TInputRegisterMode::Holding);
    EXPECT_EQ(PageNames(Frm->RegisterPages()), QStringList { "Registers" });
    EXPECT_EQ(PageNames(Frm->BitPages()), QStringList { "Bits" });
}

TEST_F(InputPagesTest, TheRowMenuMarksGapsAndReadOnlyRangesGreyedWithATooltip)
{
    NewProject();
    QTableView* grid = Frm->RegistersWordSGrid();
    grid->setCurrentIndex(grid->model()->index(4, WordCol));
    grid->selectionModel()->select(QItemSelection(grid->model()->index(4, WordCol), grid->model()->index(6, WordCol)),
        QItemSelectionModel::ClearAndSelect);
    Frm->MarkRows(grid, TAccessMark::Gap);
    const TAccessRules& rules = Frm->Emulator().Settings.AccessMap.HoldingRegisters;
    EXPECT_EQ(rules.Gaps, TAddressRanges({ { 4, 6 } }));
    EXPECT_TRUE(Frm->ProjectModified());
    const QModelIndex gap = grid->model()->index(5, InfoCol);
    EXPECT_EQ(gap.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray));
    EXPECT_THAT(gap.data(Qt::ToolTipRole).toString().toStdString(), ::testing::HasSubstr("Gap"));
    EXPECT_FALSE(grid->model()->index(7, InfoCol).data(Qt::ForegroundRole).isValid());

    // Read-only over the middle of the gap splits it; clearing takes the mark away.
    grid->setCurrentIndex(grid->model()->index(5, WordCol));
    grid->selectionModel()->clearSelection();
    Frm->MarkRows(grid, TAccessMark::ReadOnly);
    EXPECT_EQ(rules.Gaps, TAddressRanges({ { 4, 4 }, { 6, 6 } }));
    EXPECT_EQ(rules.ReadOnly, TAddressRanges({ { 5, 5 } }));
    EXPECT_THAT(grid->model()->index(5, InfoCol).data(Qt::ToolTipRole).toString().toStdString(),
        ::testing::HasSubstr("Read-only"));
    Frm->MarkRows(grid, TAccessMark::Open);
    EXPECT_TRUE(rules.ReadOnly.Empty());

    // The menu's commands act on the grid whose menu opened, and not while running.
    QTableView* bits = Frm->BitsSGrid();
    bits->setCurrentIndex(bits->model()->index(2, BitInfoCol));
    auto* menu = Frm->findChild<QMenu*>("BitMenu");
    QMetaObject::invokeMethod(bits, "customContextMenuRequested", Q_ARG(QPoint, QPoint(5, 5)));
    menu->findChild<QAction*>("MarkGapMenu")->trigger();
    menu->close();
    EXPECT_TRUE(Frm->Emulator().Settings.AccessMap.Coils.Gaps.Holds(2));
    Frm->findChild<QAction*>("ConnectMenu")->trigger();
    ASSERT_TRUE(Frm->Emulator().Running());
    QMetaObject::invokeMethod(bits, "customContextMenuRequested", Q_ARG(QPoint, QPoint(5, 5)));
    EXPECT_FALSE(menu->findChild<QAction*>("MarkOpenMenu")->isEnabled());
    menu->close();
    Frm->findChild<QAction*>("ConnectMenu")->trigger();
}
