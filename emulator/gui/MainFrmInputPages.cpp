// The main window's pages of the input tables and the row menu's map commands. The register
// pane shows "Registers" alone, or "Holding registers" beside "Input registers" while the
// input registers are a table of their own; the bit pane "Bits", or "Coils" beside
// "Discrete inputs".
#include "emulator/gui/MainFrm.h"

#include "common/qt/ErrorReport.h"
#include "common/qt/QtText.h"
#include "emulator/core/project/EmulatorProject.h"
#include "emulator/gui/CellEditDelegate.h"
#include "emulator/gui/MemoryGridModel.h"

#include <QAction>
#include <QMenu>
#include <QTabWidget>
#include <QTableView>

#include <algorithm>

namespace {

// Shows Page as the pane's second page while Shown, with the captions of both pages.
void ShowPage(QTabWidget* Pane, QWidget* Page, bool Shown, const char* Single, const char* First, const char* Second)
{
    const int index = Pane->indexOf(Page);
    if (Shown && index < 0)
        Pane->addTab(Page, QTr(Second));
    else if (!Shown && index >= 0)
        Pane->removeTab(index);
    Pane->setTabText(0, QTr(Shown ? First : Single));
}

} // namespace

void TMainFrm::CreateInputPages()
{
    InputRegisterModel = new TRegisterGridModel(Core.InputMemory, RecordedInputRegisterRules, this);
    DiscreteInputModel = new TBitGridModel(Core.InputMemory, RecordedDiscreteInputRules, this);
    InputRegisterGrid = new QTableView(this);
    InputRegisterGrid->setObjectName("InputRegistersSGrid");
    InputRegisterGrid->setModel(InputRegisterModel);
    InputRegisterGrid->setItemDelegate(new TCellEditDelegate(RecordedInputRegisterRules, InputRegisterGrid));
    DiscreteInputGrid = new QTableView(this);
    DiscreteInputGrid->setObjectName("DiscreteInputsSGrid");
    DiscreteInputGrid->setModel(DiscreteInputModel);
    DiscreteInputGrid->setItemDelegate(new TCellEditDelegate(RecordedDiscreteInputRules, DiscreteInputGrid));
    // The same columns as the tables of the first kind, as they were laid out.
    std::vector<int> registerWidths;
    for (int col = 0; col < RegisterModel->columnCount(); ++col)
        registerWidths.push_back(
            RegisterGrid->isColumnHidden(col) ? 0 : RegisterGrid->columnWidth(col) * 96 / logicalDpiY());
    SetUpGrid(InputRegisterGrid, registerWidths);
    SetUpGrid(DiscreteInputGrid, BitColumnWidths());
    // Created hidden: a page is shown only while its table is its own.
    InputRegisterGrid->hide();
    DiscreteInputGrid->hide();

    RegisterModel->SetAccessRules(&Core.Settings.AccessMap.HoldingRegisters);
    BitModel->SetAccessRules(&Core.Settings.AccessMap.Coils);
    InputRegisterModel->SetAccessRules(&Core.Settings.AccessMap.InputRegisters);
    DiscreteInputModel->SetAccessRules(&Core.Settings.AccessMap.InputBits);

    InputMenu = new QMenu(this);
    InputMenu->setObjectName("InputMenu");
    for (QMenu* menu : { RegisterMenu, BitMenu, InputMenu })
        AddAccessActions(menu);
    for (QTableView* grid : { InputRegisterGrid, DiscreteInputGrid }) {
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grid, &QWidget::customContextMenuRequested, this,
            [this, grid](const QPoint& At) { PopupRowMenu(InputMenu, grid, At); });
    }
    ShowInputPages();
}

void TMainFrm::AddAccessActions(QMenu* Menu)
{
    Menu->addSeparator();
    const std::pair<const char*, TAccessMark> marks[] = { { N_("Mark as gap"), TAccessMark::Gap },
        { N_("Mark as read-only"), TAccessMark::ReadOnly }, { N_("Clear gap or read-only mark"), TAccessMark::Open } };
    const char* names[] = { "MarkGapMenu", "MarkReadOnlyMenu", "MarkOpenMenu" };
    for (size_t i = 0; i < std::size(marks); ++i) {
        QAction* action
            = Menu->addAction(QTr(marks[i].first), this, [this, mark = marks[i].second] { MarkRows(MenuGrid, mark); });
        action->setObjectName(names[i]);
        AccessMenus.push_back(action);
    }
}

void TMainFrm::PopupRowMenu(QMenu* Menu, QTableView* Grid, const QPoint& At)
{
    MenuGrid = Grid;
    // The server serves with the map it started with: the map changes while stopped.
    for (QAction* action : AccessMenus)
        action->setEnabled(!Core.Running());
    Menu->popup(Grid->viewport()->mapToGlobal(At));
}

TMemoryTable TMainFrm::TableOf(const QTableView* Grid) const
{
    if (Grid == BitGrid)
        return TMemoryTable::Coils;
    if (Grid == InputRegisterGrid)
        return TMemoryTable::InputRegisters;
    if (Grid == DiscreteInputGrid)
        return TMemoryTable::DiscreteInputs;
    return TMemoryTable::HoldingRegisters;
}

TSlaveMemory& TMainFrm::MemoryOf(const QTableView* Grid)
{
    return Grid == InputRegisterGrid || Grid == DiscreteInputGrid ? Core.InputMemory : Core.Memory;
}

void TMainFrm::MarkRows(QTableView* Grid, TAccessMark Mark)
{
    if (!Grid || Core.Running())
        return;
    const QModelIndexList selected = Grid->selectionModel()->selectedIndexes();
    int first = Grid->currentIndex().row();
    int last = first;
    for (const QModelIndex& index : selected) {
        first = std::min(first < 0 ? index.row() : first, index.row());
        last = std::max(last, index.row());
    }
    // Row r holds address r; rows past what masters reach (a bit file's extra lines, the
    // spare row) are no addresses.
    const TMemoryTable table = TableOf(Grid);
    last = std::min(last, Core.Tables.Count(table) - 1);
    if (first < 0 || first > last)
        return;
    TAccessRules& rules = TableRules(Core.Settings.AccessMap, table);
    const TAccessRules before = rules;
    MarkAddresses(rules, static_cast<uint16_t>(first), static_cast<uint16_t>(last), Mark);
    if (!(rules == before))
        SettingsModified = true;
    Grid->viewport()->update();
}

void TMainFrm::ShowInputPages()
{
    ShowPage(PageControlRegisters, InputRegisterGrid, Core.Tables.InputRegisters() == TInputRegisterMode::Own,
        N_("Registers"), N_("Holding registers"), N_("Input registers"));
    ShowPage(PageControlBits, DiscreteInputGrid, Core.Tables.DiscreteInputs() == TDiscreteInputMode::Own, N_("Bits"),
        N_("Coils"), N_("Discrete inputs"));
}

void TMainFrm::RefreshInputPages()
{
    // The test settings' word order reaches the input registers' views here.
    Core.Tables.MatchByteOrder();
    const TMemoryChanges changes = Core.InputMemory.TakeChanges();
    InputRegisterModel->Refresh(changes.RegisterRows, changes.Reshaped);
    DiscreteInputModel->Refresh(changes.BitRows, changes.Reshaped);
    if (!changes.Reshaped)
        return;
    ShowInputPages();
    // As on the holding registers' page, the spare row behind the last register never shows.
    const int spare = std::min(Core.InputMemory.NumRegisters(), InputRegisterModel->rowCount());
    for (int row = 0; row < InputRegisterModel->rowCount(); ++row)
        InputRegisterGrid->setRowHidden(row, row == spare);
}
