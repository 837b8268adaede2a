// The main window's spreadsheet keys over the two tables: undo and redo of cell edits,
// copying and pasting ranges as tab-separated text, finding a row by its "Info" text.
#include "emulator/gui/MainFrm.h"

#include "common/base/Errors.h"
#include "common/base/Translation.h"
#include "common/qt/ErrorReport.h"
#include "common/qt/QtText.h"
#include "emulator/gui/CellCommit.h"
#include "emulator/gui/GridClipboard.h"
#include "emulator/gui/MemoryGridModel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTableView>

#include <algorithm>
#include <exception>

namespace {

QAction* NewEditAction(QObject* Parent, const char* Name, const char* Text, const QList<QKeySequence>& Keys)
{
    // Keys must hold at least one entry: the tool tip names the first, so Redo shows Ctrl+Y and
    // not its second shortcut.
    auto* action = new QAction(QTr(Text), Parent);
    action->setObjectName(Name);
    action->setShortcuts(Keys);
    // Active while a table has the focus; the log view keeps its own copy key.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    action->setToolTip(QString("%1 (%2)").arg(QTr(Text), Keys.front().toString(QKeySequence::NativeText)));
    return action;
}

// The shown columns of a table from Col on, left to right.
std::vector<int> ShownColumns(const QTableView& Grid, int From, int To)
{
    // Both ends are inclusive, and To may lie past the last column, as the paste code uses it.
    // With column 3 hidden, 2 to 5 gives 2, 4, 5.
    std::vector<int> columns;
    for (int col = From; col <= To && col < Grid.model()->columnCount(); ++col)
        if (!Grid.isColumnHidden(col))
            columns.push_back(col);
    return columns;
}

} // namespace

void TMainFrm::CreateEditActions()
{
    UndoMenu = NewEditAction(this, "UndoMenu", "Undo", { QKeySequence(Qt::CTRL | Qt::Key_Z) });
    RedoMenu = NewEditAction(this, "RedoMenu", "Redo",
        { QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z) });
    CopyCellsMenu = NewEditAction(this, "CopyCellsMenu", "Copy", { QKeySequence(Qt::CTRL | Qt::Key_C) });
    PasteCellsMenu = NewEditAction(this, "PasteCellsMenu", "Paste", { QKeySequence(Qt::CTRL | Qt::Key_V) });
    FindMenu = NewEditAction(this, "FindMenu", "Find…", { QKeySequence(Qt::CTRL | Qt::Key_F) });
    connect(UndoMenu, &QAction::triggered, this, &TMainFrm::UndoMenuClick);
    connect(RedoMenu, &QAction::triggered, this, &TMainFrm::RedoMenuClick);
    connect(CopyCellsMenu, &QAction::triggered, this, &TMainFrm::CopyCellsMenuClick);
    connect(PasteCellsMenu, &QAction::triggered, this, &TMainFrm::PasteCellsMenuClick);
    connect(FindMenu, &QAction::triggered, this, &TMainFrm::FindMenuClick);
    // The same action objects serve both menus and both tables, so a handler cannot tell from its
    // action which table is meant and asks ActiveGrid.
    for (QMenu* menu : { RegisterMenu, BitMenu }) {
        menu->addSeparator();
        menu->addActions({ UndoMenu, RedoMenu, CopyCellsMenu, PasteCellsMenu, FindMenu });
    }
    // Adding the actions to the tables is what makes the shortcuts work there, since their context
    // is the widget that holds the action and its children.
    for (QTableView* grid : { RegisterGrid, BitGrid })
        grid->addActions({ UndoMenu, RedoMenu, CopyCellsMenu, PasteCellsMenu, FindMenu });
}

QTableView* TMainFrm::ActiveGrid() const
{
    const QWidget* focus = QApplication::focusWidget();
    // Focus often sits on a child of the table, such as an open editor, hence the ancestor test;
    // isAncestorOf does not count the widget itself, hence the comparison beside it. Anything
    // else, including no focus at all, means the register table.
    return focus && (focus == BitGrid || BitGrid->isAncestorOf(focus)) ? BitGrid : RegisterGrid;
}

bool TMainFrm::EditorOpen() const
{
    const QWidget* focus = QApplication::focusWidget();
    // The editor is recognised by its object name alone, so renaming it where it is created would
    // let undo, redo and paste act on the table during an edit.
    return focus && focus->objectName() == "InplaceEditor";
}

void TMainFrm::UndoMenuClick()
{
    // An open editor has its own undo; the table's waits until it closes.
    if (!EditorOpen() && Guarded([this] { CellHistory.Undo(); }))
        RefreshGrids();
}

void TMainFrm::RedoMenuClick()
{
    // The tables are refreshed only when the step went through, as for undo.
    if (!EditorOpen() && Guarded([this] { CellHistory.Redo(); }))
        RefreshGrids();
}

void TMainFrm::CopyCellsMenuClick()
{
    const QTableView* grid = ActiveGrid();
    const QModelIndexList selected = grid->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    // Works out the rectangle around the selection: cells at row 2, column 1 and row 5, column 3
    // copy rows 2 to 5 and columns 1 to 3, including cells between them that were not selected.
    int top = selected.front().row();
    int bottom = top;
    int left = selected.front().column();
    int right = left;
    for (const QModelIndex& index : selected) {
        top = std::min(top, index.row());
        bottom = std::max(bottom, index.row());
        left = std::min(left, index.column());
        right = std::max(right, index.column());
    }
    // The spare row behind the last register is no register.
    if (grid == RegisterGrid)
        bottom = std::min(bottom, Core.Memory.NumRegisters() - 1);
    std::vector<std::vector<std::string>> rows;
    // If only the spare row was selected, top is now greater than bottom and no row is gathered.
    for (int row = top; row <= bottom; ++row) {
        auto& cells = rows.emplace_back();
        for (const int col : ShownColumns(*grid, left, right))
            cells.push_back(grid->model()->index(row, col).data().toString().toStdString());
    }
    QApplication::clipboard()->setText(QText(CellsToText(rows)));
}

void TMainFrm::PasteCellsMenuClick()
{
    QTableView* grid = ActiveGrid();
    // Without a current cell there is no place to paste from, and with an editor open the keys
    // belong to its text.
    if (!EditorOpen() && grid->currentIndex().isValid())
        PasteCells(grid, QApplication::clipboard()->text());
}

void TMainFrm::PasteCells(QTableView* Grid, const QString& Text)
{
    const bool registers = Grid == RegisterGrid;
    const std::vector<std::vector<std::string>> rows = TextToCells(Text.toStdString());
    if (rows.empty())
        return;
    const int first = Grid->currentIndex().row();
    // Position c in a pasted line goes to columns[c], so hidden columns are stepped over and not
    // written unseen.
    const std::vector<int> columns = ShownColumns(*Grid, Grid->currentIndex().column(), Grid->model()->columnCount());
    // The register table's model has a spare row at its end, so the limit comes from the memory.
    // With 100 registers and the current row 98, two lines fit (98 + 2 = 100) and three are
    // refused.
    const int tableRows = registers ? Core.Memory.NumRegisters() : Grid->model()->rowCount();
    auto refuse = [&](const std::string& Why) {
        QMessageBox box(QMessageBox::Warning, QTr("Paste"), QText(Why), QMessageBox::Ok, this);
        box.setObjectName("PasteRefusedBox");
        box.exec();
    };
    if (first + static_cast<int>(rows.size()) > tableRows) {
        refuse(Format(Tr("Nothing pasted: %d rows do not fit from row %d on"), static_cast<int>(rows.size()), first));
        return;
    }
    // Every value is checked before the first is stored.
    for (size_t r = 0; r < rows.size(); ++r) {
        // Lines may differ in length; a shorter one leaves the remaining cells of its row as they
        // are.
        if (rows[r].size() > columns.size()) {
            refuse(Format(Tr("Nothing pasted: %d columns do not fit from column \"%s\" on"),
                static_cast<int>(rows[r].size()),
                Grid->model()->headerData(columns.front(), Qt::Horizontal).toString().toUtf8().constData()));
            return;
        }
        for (size_t c = 0; c < rows[r].size(); ++c) {
            try {
                // The checks report a bad value by throwing, and the message becomes the reason
                // shown. They must cover the same cells as the commit loop below, or a paste could
                // fail halfway.
                if (registers)
                    CheckRegisterCell(static_cast<TRegisterColumn>(columns[c]), rows[r][c]);
                else
                    CheckBitCell(static_cast<TBitColumn>(columns[c]), rows[r][c]);
            } catch (const std::exception& e) {
                refuse(Format(Tr("Nothing pasted: row %d, column \"%s\": %s"), first + static_cast<int>(r),
                    Grid->model()->headerData(columns[c], Qt::Horizontal).toString().toUtf8().constData(), e.what()));
                return;
            }
        }
    }
    // Table rows count from 0 and memory rows from 1. Three lines pasted at table row 4 go to
    // memory rows 5 to 7, and lastRow is 4 + 3 = 7.
    const auto firstRow = static_cast<int32_t>(first + 1);
    // A column that writes two registers also changes the row after its own, so the recorded range
    // grows by one, to 5 to 8 in that example, for the history to cover it. The test looks at all
    // shown columns from the current one on, even those the text does not reach, so the range may
    // be wider than needed.
    const bool twoRegisters = registers && std::any_of(columns.begin(), columns.end(), WritesTwoRegisters);
    const auto lastRow = static_cast<int32_t>(first + static_cast<int>(rows.size()) + (twoRegisters ? 1 : 0));
    Guarded([&] {
        // The whole paste goes through a single Record call, with the commits made inside it, so
        // the history sees one change over the range and not one per cell.
        CellHistory.Record(registers ? TMemoryTable::HoldingRegisters : TMemoryTable::Coils, firstRow, lastRow, [&] {
            for (size_t r = 0; r < rows.size(); ++r)
                for (size_t c = 0; c < rows[r].size(); ++c) {
                    const auto row = firstRow + static_cast<int32_t>(r);
                    if (registers)
                        CommitRegisterCell(Core.Memory, row, static_cast<TRegisterColumn>(columns[c]), rows[r][c]);
                    else
                        CommitBitCell(Core.Memory, row, static_cast<TBitColumn>(columns[c]), rows[r][c]);
                }
        });
    });
    // Done whether or not the commits succeeded, so the tables show what the memory holds now.
    RefreshGrids();
}

void TMainFrm::FindMenuClick()
{
    QTableView* grid = ActiveGrid();
    QInputDialog dialog(this);
    dialog.setObjectName("FindDialog");
    dialog.setWindowTitle(QTr("Find"));
    dialog.setLabelText(QTr("Find the next row whose Info holds"));
    dialog.setTextValue(LastFind);
    if (dialog.exec() != QDialog::Accepted || dialog.textValue().isEmpty())
        return;
    // Kept before the search starts, so the next dialog offers the text again even when nothing
    // was found.
    LastFind = dialog.textValue();
    const bool registers = grid == RegisterGrid;
    const int infoCol = registers ? int { InfoCol } : int { BitInfoCol };
    const int rows
        = registers ? std::min(Core.Memory.NumRegisters(), grid->model()->rowCount()) : grid->model()->rowCount();
    const int start = grid->currentIndex().isValid() ? grid->currentIndex().row() + 1 : 0;
    // From the row after the current one on, round to the top again.
    for (int step = 0; step < rows; ++step) {
        // With 10 rows and the current row 9, start is 10 and the first row tried is 10 % 10 = 0.
        // The current row comes last, so a lone match is found again. With no rows the loop does
        // not run, and the remainder is never taken by zero.
        const int row = (start + step) % rows;
        if (grid->model()->index(row, infoCol).data().toString().contains(LastFind, Qt::CaseInsensitive)) {
            const QModelIndex target = grid->model()->index(row, infoCol);
            // Making the match current is what lets the next search continue from the row after
            // it.
            grid->setCurrentIndex(target);
            grid->scrollTo(target);
            return;
        }
    }
    QMessageBox box(QMessageBox::Information, QTr("Find"),
        QText(Format(Tr("No row's Info holds \"%s\""), LastFind.toUtf8().constData())), QMessageBox::Ok, this);
    box.setObjectName("NotFoundBox");
    box.exec();
}
