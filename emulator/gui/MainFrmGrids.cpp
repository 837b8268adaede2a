// The main window's two tables: set-up, live refresh, the middle-click editors, "Go to"
// and "Filter by used".
#include "emulator/gui/MainFrm.h"

#include "common/base/Conversions.h"
#include "common/qt/ErrorReport.h"
#include "common/qt/QtText.h"
#include "emulator/core/memory/ValueViews.h"
#include "emulator/core/project/EmulatorProject.h"
#include "emulator/gui/BitFrm.h"
#include "emulator/gui/CellEditDelegate.h"
#include "emulator/gui/MemoryGridModel.h"

#include <QAction>
#include <QFontMetrics>
#include <QHeaderView>
#include <QInputDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {
constexpr int SplitterHandle = 8;
constexpr int MinPaneHeight = 50;
constexpr int MinBitPaneHeight = 100;
constexpr const char* GridHint = "Middle mouse click on binary value to edit";

// Column widths as they stand, hidden ones as 0.
std::vector<int> ColumnWidths(const QTableView* Grid)
{
    std::vector<int> widths;
    for (int col = 0; col < Grid->model()->columnCount(); ++col)
        widths.push_back(Grid->isColumnHidden(col) ? 0 : Grid->columnWidth(col));
    return widths;
}

// Takes what ColumnWidths returns: 0 hides a column, any other width shows it. Columns beyond the
// end of the list stay as they are.
void SetColumnWidths(QTableView* Grid, const std::vector<int>& Widths)
{
    for (int col = 0; col < Grid->model()->columnCount() && static_cast<size_t>(col) < Widths.size(); ++col) {
        const int width = Widths[static_cast<size_t>(col)];
        Grid->setColumnHidden(col, width == 0);
        if (width > 0)
            Grid->setColumnWidth(col, width);
    }
}

} // namespace

// Builds both panes, their models and menus. The steps depend on each other: the models come
// before the tables' column set-up, and the row menus before the functions at the end that add to
// them.
void TMainFrm::CreateGrids()
{
    TablePanel = new QWidget(this);
    TablePanel->setObjectName("TablePanel");
    auto* layout = new QVBoxLayout(TablePanel);
    layout->setContentsMargins(0, 0, 0, 0);
    Splitter = new QSplitter(Qt::Vertical, TablePanel);
    Splitter->setObjectName("Splitter");
    Splitter->setHandleWidth(SplitterHandle);
    Splitter->setChildrenCollapsible(false);
    layout->addWidget(Splitter);

    RegisterModel = new TRegisterGridModel(Core.Memory, RecordedRegisterRules, this);
    BitModel = new TBitGridModel(Core.Memory, RecordedBitRules, this);
    RegisterGrid = new QTableView(this);
    RegisterGrid->setObjectName("RegistersWordSGrid");
    RegisterGrid->setModel(RegisterModel);
    RegisterGrid->setItemDelegate(new TCellEditDelegate(RecordedRegisterRules, RegisterGrid));
    BitGrid = new QTableView(this);
    BitGrid->setObjectName("BitsSGrid");
    BitGrid->setModel(BitModel);
    BitGrid->setItemDelegate(new TCellEditDelegate(RecordedBitRules, BitGrid));
    // Qt gives a point size of -1 for a font set in pixels; the width rule then gets 1.
    const int fontPoints = std::max(1, RegisterGrid->font().pointSize());
    std::vector<int> registerWidths = RegisterColumnWidths(fontPoints);
    // The rule was made for a narrow font; a wider one still shows its longest texts.
    const QFontMetrics metrics(RegisterGrid->font());
    // Columns the rule has no width for start at 0 and get theirs from the longest texts below.
    registerWidths.resize(RegisterGridColumns, 0);
    const std::pair<int, const char*> longest[] = { { ValueCol, "65535" }, { WordCol, "-32768" },
        { DWordCol, "-2147483648" }, { FloatCol, "-8.8888888E+38" }, { HexCol, "FFFF" },
        { BinaryCol, "0000000000000000" }, { ViewColumn(TValueView::Int32), "-2147483648" },
        { ViewColumn(TValueView::UInt32), "4294967295" }, { ViewColumn(TValueView::Int64), "-9223372036854775808" },
        { ViewColumn(TValueView::UInt64), "18446744073709551615" },
        { ViewColumn(TValueView::Double), "-2.2250738585072014E-308" }, { ViewColumn(TValueView::Text), "\\xFF\\xFF" },
        { ViewColumn(TValueView::SwappedText), "\\xFF\\xFF" } };
    for (const auto& [col, text] : longest) {
        // The text is measured in screen pixels, while these widths are kept for 96 dpi and scaled
        // later. At 144 dpi a text 74 pixels wide needs (74 + 16) * 96 / 144 = 60.
        const int needed = (metrics.horizontalAdvance(text) + 16) * 96 / std::max(1, RegisterGrid->logicalDpiX());
        registerWidths[static_cast<size_t>(col)] = std::max(registerWidths[static_cast<size_t>(col)], needed);
    }
    // Kept apart from the table, because a column that is hidden now needs a width when the
    // header's menu shows it.
    for (const int width : registerWidths)
        RegisterNaturalWidths.push_back(ScaledPixels(width));
    SetUpGrid(RegisterGrid, registerWidths);
    SetUpGrid(BitGrid, BitColumnWidths());

    // A widget created with the splitter as its parent becomes its next pane, so the order of
    // creation puts the registers above the bits. The stretch factors below and the stored pane
    // height count on that order.
    PageControlRegisters = new QTabWidget(Splitter);
    PageControlRegisters->setObjectName("PageControlRegisters");
    PageControlRegisters->addTab(RegisterGrid, QTr("Registers"));
    PageControlRegisters->setMinimumHeight(ScaledPixels(MinPaneHeight));
    PageControlBits = new QTabWidget(Splitter);
    PageControlBits->setObjectName("PageControlBits");
    PageControlBits->addTab(BitGrid, QTr("Bits"));
    PageControlBits->setMinimumHeight(ScaledPixels(MinBitPaneHeight));
    // Height gained by the window is shared about 3 to 2: of 100 more pixels, some 60 go to the
    // registers.
    Splitter->setStretchFactor(0, 3);
    Splitter->setStretchFactor(1, 2);

    RegisterMenu = new QMenu(this);
    RegisterMenu->setObjectName("RegisterMenu");
    GotoRegisterMenu = RegisterMenu->addAction(QTr("Go to register"), this, &TMainFrm::GotoRegisterMenuClick);
    GotoRegisterMenu->setObjectName("GotoRegisterMenu");
    FilterRegistersMenu
        = RegisterMenu->addAction(QTr("Filter by used registers"), this, &TMainFrm::FilterRegistersMenuClick);
    FilterRegistersMenu->setObjectName("FilterRegistersMenu");
    FilterRegistersMenu->setCheckable(true);
    BitMenu = new QMenu(this);
    BitMenu->setObjectName("BitMenu");
    GotoBitMenu = BitMenu->addAction(QTr("Go to bit"), this, &TMainFrm::GotoBitMenuClick);
    GotoBitMenu->setObjectName("GotoBitMenu");
    FilterBitsMenu = BitMenu->addAction(QTr("Filter by used bits"), this, &TMainFrm::FilterBitsMenuClick);
    FilterBitsMenu->setObjectName("FilterBitsMenu");
    FilterBitsMenu->setCheckable(true);
    PageControlRegisters->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PageControlRegisters, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
        // The mark commands act on MenuGrid when they are clicked, so it has to name the table
        // before the menu opens.
        MenuGrid = RegisterGrid;
        RegisterMenu->popup(PageControlRegisters->mapToGlobal(At));
    });
    RegisterGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RegisterGrid, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& At) { PopupRowMenu(RegisterMenu, RegisterGrid, At); });
    BitGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(BitGrid, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& At) { PopupRowMenu(BitMenu, BitGrid, At); });
    // The order matters. The view menus hide the register columns that are off by default, and the
    // input pages copy the columns as they then stand. The refresh comes last because it uses the
    // input models, the generator marks and the filter actions.
    CreateViewMenus();
    PlaceInfoLast();
    CreateInputPages();
    CreateGeneratorMenus();
    RefreshGrids();
}

// Widths are for 96 dpi and are scaled here. The table must already have its model, since the
// columns are counted from it.
void TMainFrm::SetUpGrid(QTableView* Grid, const std::vector<int>& Widths)
{
    Grid->setToolTip(QTr(GridHint));
    Grid->setAccessibleName(QTr(GridHint));
    Grid->verticalHeader()->hide();
    Grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Lets ApplyFilter shrink a row to a line one pixel high; a larger minimum would keep it
    // taller.
    Grid->verticalHeader()->setMinimumSectionSize(1);
    Grid->verticalHeader()->setDefaultSectionSize(ScaledPixels(GridRowHeight));
    Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    Grid->horizontalHeader()->setHighlightSections(false);
    // "Info", the last column, takes the width the window has left.
    Grid->horizontalHeader()->setStretchLastSection(true);
    Grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    Grid->setEditTriggers(
        QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    Grid->setWordWrap(false);
    std::vector<int> scaled;
    for (const int width : Widths)
        scaled.push_back(ScaledPixels(width));
    SetColumnWidths(Grid, scaled);
    // Mouse presses on cells go to the viewport, not to the table itself, so eventFilter has to
    // watch the viewport.
    Grid->viewport()->installEventFilter(this);
}

void TMainFrm::SetHeaderCaptions()
{
    RegisterModel->SetCaptions(RegisterGridCaptions());
    BitModel->SetCaptions(BitCaptions());
}

// Brings the tables up to date with the memory. As long as the shape is the same, only the changed
// rows go to the models; after a reshape both models are rebuilt and the layout is put back around
// them.
void TMainFrm::RefreshGrids()
{
    RefreshInputPages();
    const TMemoryChanges changes = Core.Memory.TakeChanges();
    if (!changes.Reshaped) {
        RegisterModel->Refresh(changes.RegisterRows, false);
        BitModel->Refresh(changes.BitRows, false);
        return;
    }
    // Open, New and Close reshape the tables and bring their own generators.
    RefreshGeneratorMarks();
    // A rebuilt model forgets its columns' widths and hidden rows and columns.
    const auto registerWidths = ColumnWidths(RegisterGrid);
    const auto bitWidths = ColumnWidths(BitGrid);
    RegisterModel->Refresh({}, true);
    BitModel->Refresh({}, true);
    SetColumnWidths(RegisterGrid, registerWidths);
    SetColumnWidths(BitGrid, bitWidths);
    PlaceInfoLast();
    // The view keeps rows hidden over a rebuild: the spare row of a smaller count becomes a
    // register of a larger one. The spare row behind the last register is never shown,
    // also when it is the only row.
    const int spare = std::min(Core.Memory.NumRegisters(), RegisterModel->rowCount());
    for (int row = 0; row < RegisterModel->rowCount(); ++row)
        RegisterGrid->setRowHidden(row, row == spare);
    // The loop above has shown every row but the spare one, so a filter that is on must be applied
    // again.
    if (FilterRegistersMenu->isChecked())
        FilterRegistersMenuClick();
}

// Catches middle clicks on the cells of the two main tables. The press is passed on afterwards, so
// the table still handles it as usual.
bool TMainFrm::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(Event)->button() == Qt::MiddleButton) {
        const QPoint at = static_cast<QMouseEvent*>(Event)->position().toPoint();
        if (Watched == RegisterGrid->viewport())
            Guarded([&] { RegistersWordSGridMouseDown(at); });
        else if (Watched == BitGrid->viewport())
            Guarded([&] { BitsSGridMouseDown(at); });
    }
    return QMainWindow::eventFilter(Watched, Event);
}

void TMainFrm::RegistersWordSGridMouseDown(const QPoint& At)
{
    const QModelIndex index = RegisterGrid->indexAt(At);
    // Clicks beside the cells, in other columns or on the spare row behind the last register do
    // nothing.
    if (!index.isValid() || index.column() != BinaryCol || index.row() >= Core.Memory.NumRegisters())
        return;
    // Rows count from 0 and registers from 1: row 0 is register 1.
    const int32_t regNo = index.row() + 1;
    // The new value is settled before Record is called, so the function recorded does nothing but
    // the write.
    const uint16_t value = BitForm->EditBits(Core.Memory.GetRegisterValue(regNo));
    CellHistory.Record(
        TMemoryTable::HoldingRegisters, regNo, regNo, [&] { Core.Memory.SetRegisterValue(regNo, value); });
    RefreshGrids();
}

// A bit needs no editor: the click turns it over at once. The row is counted from 0 and the bit
// from 1, as with registers.
void TMainFrm::BitsSGridMouseDown(const QPoint& At)
{
    const QModelIndex index = BitGrid->indexAt(At);
    if (!index.isValid() || index.column() != BitBinaryCol)
        return;
    const int32_t bitNo = index.row() + 1;
    // The cell's text decides the new value: "1" writes false, anything else writes true.
    CellHistory.Record(TMemoryTable::Coils, bitNo, bitNo,
        [&] { Core.Memory.SetBitValue(bitNo, Core.Memory.BitCell(bitNo, BitBinaryCol) != "1"); });
    RefreshGrids();
}

// Asks for an address and makes its row the current one. The result is false when the dialog is
// cancelled or the text gives no row, and the current cell then stays where it was. Grid must have
// a TMemoryGridModel, because the cast below does not check it.
bool TMainFrm::GotoRow(QTableView* Grid, const QString& Caption, const QString& Prompt, int Rows)
{
    QInputDialog dialog(this);
    dialog.setObjectName("GotoDialog");
    dialog.setWindowTitle(Caption);
    dialog.setLabelText(Prompt);
    dialog.setTextValue(QString());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const auto row
        = static_cast<const TMemoryGridModel*>(Grid->model())->RowOfAddress(dialog.textValue().toStdString(), Rows);
    if (!row)
        return false;
    // Keeps the column the user was in; without a current cell the first column is taken.
    const int col = Grid->currentIndex().isValid() ? Grid->currentIndex().column() : 0;
    const QModelIndex target = Grid->model()->index(*row, col);
    Grid->setCurrentIndex(target);
    Grid->scrollTo(target);
    return true;
}

void TMainFrm::GotoRegisterMenuClick()
{
    // The smaller of the two counts keeps the hidden spare row from being a target.
    GotoRow(RegisterGrid, QTr("Go to register"), QTr("Enter register number to reach"),
        std::min(Core.Memory.NumRegisters(), RegisterModel->rowCount()));
}

void TMainFrm::GotoBitMenuClick()
{
    GotoRow(BitGrid, QTr("Go to bit"), QTr("Enter bit number to reach"), BitModel->rowCount());
}

// A row counts as used when its "Info" cell has text. FilterRowStates turns these flags into a
// state for each row: hidden, a line one pixel high, or normal. Rows from Rows on are not touched.
void TMainFrm::ApplyFilter(QTableView* Grid, int Rows, int InfoCol, bool On)
{
    // A negative count would become a huge size once converted, so it is taken as 0.
    std::vector<bool> used(static_cast<size_t>(std::max(Rows, 0)));
    for (int row = 0; row < Rows; ++row)
        used[static_cast<size_t>(row)] = !Grid->model()->index(row, InfoCol).data().toString().isEmpty();
    const auto states = FilterRowStates(used, On);
    const int normal = ScaledPixels(GridRowHeight);
    // Painting is held back until all rows are set; a large table would otherwise repaint along
    // the way.
    Grid->setUpdatesEnabled(false);
    for (int row = 0; row < Rows; ++row) {
        const TRowState state = states[static_cast<size_t>(row)];
        Grid->setRowHidden(row, state == TRowState::Hidden);
        // The height is set for normal rows too, because a row that was a line before would keep
        // its one pixel.
        if (state != TRowState::Hidden)
            Grid->setRowHeight(row, state == TRowState::Line ? 1 : normal);
    }
    Grid->setUpdatesEnabled(true);
}

void TMainFrm::FilterRegistersMenuClick()
{
    // The count stops before the spare row. If it were included, the filter could show that row
    // again.
    ApplyFilter(RegisterGrid, std::min(Core.Memory.NumRegisters(), RegisterModel->rowCount()), InfoCol,
        FilterRegistersMenu->isChecked());
}

void TMainFrm::FilterBitsMenuClick()
{
    ApplyFilter(BitGrid, BitModel->rowCount(), BitInfoCol, FilterBitsMenu->isChecked());
}

// Unchecking an action from code does not emit triggered, the signal the menu handlers are
// connected to. Each handler is therefore called here, after the check mark is gone, since it
// reads that mark.
void TMainFrm::FiltersOff()
{
    if (FilterRegistersMenu->isChecked()) {
        FilterRegistersMenu->setChecked(false);
        FilterRegistersMenuClick();
    }
    if (FilterBitsMenu->isChecked()) {
        FilterBitsMenu->setChecked(false);
        FilterBitsMenuClick();
    }
}
