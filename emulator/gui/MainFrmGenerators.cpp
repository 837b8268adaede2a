// The main window's generators: the row menus' "Generator…" and the marks on generated rows.
#include "emulator/gui/MainFrm.h"

#include "common/qt/QtText.h"
#include "emulator/gui/GeneratorFrm.h"
#include "emulator/gui/MemoryGridModel.h"

#include <QItemSelectionModel>
#include <QMenu>
#include <QTableView>

#include <algorithm>

// Puts a generator command into the row menus of registers and bits and keeps the marks on
// generated rows. Both commands meet in one handler, which turns the selected rows into an address
// range and lets the dialog edit the settings. The mark table is then rebuilt from those settings,
// and the models read it through the callbacks set here.
void TMainFrm::CreateGeneratorMenus()
{
    RegisterGeneratorMenu = RegisterMenu->addAction(
        QTr("Generator…"), this, [this] { GeneratorMenuClick(RegisterGrid, TMemoryTable::HoldingRegisters); });
    RegisterGeneratorMenu->setObjectName("RegisterGeneratorMenu");
    BitGeneratorMenu
        = BitMenu->addAction(QTr("Generator…"), this, [this] { GeneratorMenuClick(BitGrid, TMemoryTable::Coils); });
    BitGeneratorMenu->setObjectName("BitGeneratorMenu");
    // Generators start with Run: they are set while stopped, like the configuration.
    for (QMenu* menu : { RegisterMenu, BitMenu })
        connect(menu, &QMenu::aboutToShow, this, [this] {
            const bool settable = Core.Commands().Config;
            RegisterGeneratorMenu->setEnabled(settable);
            BitGeneratorMenu->setEnabled(settable);
        });
    // The callback's number counts from 1, the marks go by address: 1 asks for address 0.
    RegisterModel->SetRowMark(
        [this](int32_t Row) { return GeneratorMarks.Mark(TMemoryTable::HoldingRegisters, Row - 1); });
    BitModel->SetRowMark([this](int32_t Row) { return GeneratorMarks.Mark(TMemoryTable::Coils, Row - 1); });
}

void TMainFrm::GeneratorMenuClick(QTableView* Grid, TMemoryTable Table)
{
    if (!Core.Commands().Config)
        return;
    // The rows of the selection (a contiguous one), else the current row; row r is address r.
    const QModelIndexList chosen = Grid->selectionModel()->selectedIndexes();
    // Without a current cell this is -1, which the first selected row replaces.
    int first = Grid->currentIndex().row(), last = first;
    for (const QModelIndex& index : chosen) {
        first = std::min(first < 0 ? index.row() : first, index.row());
        last = std::max(last, index.row());
    }
    if (first < 0)
        return;
    const int rows = HoldsRegisters(Table) ? Core.Memory.NumRegisters() : Core.Memory.NumBits();
    // Rows past the table hold no address: of 100 registers, a selection of rows 98 to 100 keeps
    // 98 and 99.
    last = std::min(last, rows - 1);
    if (first > last)
        return;
    // The dialog edits the settings in place, so only a copy can tell whether accepting it changed
    // anything.
    const TGeneratorSettings before = Core.Settings.Generators;
    if (!ShowGeneratorDialog(Core.Settings.Generators, Core.Settings.Replay, { Table, first, last }, this))
        return;
    RefreshGeneratorMarks();
    if (!(Core.Settings.Generators == before))
        SettingsModified = true;
}

void TMainFrm::RefreshGeneratorMarks()
{
    // Rebuilt before the models are told, as their callbacks read these marks.
    GeneratorMarks.Rebuild(Core.Settings.Generators);
    RegisterModel->MarksChanged();
    BitModel->MarksChanged();
}
