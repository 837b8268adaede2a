// What the main window's tables show: the register table's view columns, picked from its
// header's menu, and the address base of both tables' "No" column; both kept in the
// settings file.
#include "emulator/gui/MainFrm.h"

#include "common/base/Errors.h"
#include "common/base/Translation.h"
#include "common/qt/QtText.h"
#include "emulator/core/memory/ValueViews.h"
#include "emulator/core/project/GridViewSettings.h"
#include "emulator/gui/MemoryGridModel.h"

#include <QActionGroup>
#include <QHeaderView>
#include <QMenu>
#include <QSignalBlocker>
#include <QTableView>

#include <algorithm>
#include <strings.h>

namespace {

// A column the header's menu shows and hides, by the name the settings file keeps.
struct TToggledColumn {
    int Col;
    std::string Name;
};

// The columns the user can switch. The names serve twice, in the settings file and in the actions'
// object names, so changing one loses the choice stored under it.
std::vector<TToggledColumn> ToggledColumns()
{
    std::vector<TToggledColumn> columns { { ValueCol, "Value" }, { WordCol, "Word" }, { DWordCol, "DWord" },
        { FloatCol, "Float" }, { HexCol, "Hex" }, { BinaryCol, "Binary" } };
    // The columns from RegisterColCount on are value views and take their names from the view.
    // Each of them must have one, as the result of ColumnView is used unchecked.
    for (int col = RegisterColCount; col < RegisterGridColumns; ++col)
        columns.push_back({ col, ValueViewName(*ColumnView(col)) });
    return columns;
}

constexpr std::pair<TAddressBase, const char*> AddressBases[] = {
    { TAddressBase::Zero, N_("Addresses from 0") },
    { TAddressBase::One, N_("Addresses from 1") },
    { TAddressBase::Plc, N_("PLC addresses (40001, 00001)") },
};

// "Hex" becomes "ViewHex"; ShowRegisterViews finds the action again by this name.
QString ActionName(const std::string& Name)
{
    return QText("View" + Name);
}

} // namespace

// Needs the tables, the row menus and RegisterNaturalWidths, which the handlers and the last call
// here index by column.
void TMainFrm::CreateViewMenus()
{
    RegisterViewsMenu = new QMenu(this);
    RegisterViewsMenu->setObjectName("RegisterViewsMenu");
    for (const auto& [col, name] : ToggledColumns()) {
        QAction* action = RegisterViewsMenu->addAction(RegisterModel->headerData(col, Qt::Horizontal).toString());
        action->setObjectName(ActionName(name));
        action->setCheckable(true);
        // This signal also comes when code changes the check mark, so ShowRegisterViews blocks it
        // while it sets several columns.
        connect(action, &QAction::toggled, this, [this, col](bool On) {
            RegisterGrid->setColumnHidden(col, !On);
            if (On)
                RegisterGrid->setColumnWidth(col, RegisterNaturalWidths[static_cast<size_t>(col)]);
            StoreGridViews();
        });
    }
    AddressBaseMenu = new QMenu(QTr("Addresses"), this);
    AddressBaseMenu->setObjectName("AddressBaseMenu");
    // An action group is exclusive by default: checking one base unchecks the others.
    auto* bases = new QActionGroup(AddressBaseMenu);
    for (const auto& [base, text] : AddressBases) {
        QAction* action = AddressBaseMenu->addAction(QTr(text));
        action->setObjectName(QString("AddressBase") + AddressBaseName(base));
        action->setCheckable(true);
        action->setChecked(base == TAddressBase::Zero);
        bases->addAction(action);
        // Unlike toggled, triggered comes only from the user's choice, so ShowAddressBase can set
        // the check mark without storing anything.
        connect(action, &QAction::triggered, this, [this, base] {
            ShowAddressBase(base);
            StoreGridViews();
        });
    }
    RegisterViewsMenu->addSeparator();
    RegisterViewsMenu->addMenu(AddressBaseMenu);
    // The same menu hangs in several places, so its check mark agrees in all of them.
    RegisterMenu->addMenu(AddressBaseMenu);
    BitMenu->addMenu(AddressBaseMenu);
    QHeaderView* registerHeader = RegisterGrid->horizontalHeader();
    registerHeader->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(registerHeader, &QWidget::customContextMenuRequested, this,
        [this, registerHeader](const QPoint& At) { RegisterViewsMenu->popup(registerHeader->mapToGlobal(At)); });
    QHeaderView* bitHeader = BitGrid->horizontalHeader();
    bitHeader->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(bitHeader, &QWidget::customContextMenuRequested, this,
        [this, bitHeader](const QPoint& At) { AddressBaseMenu->popup(bitHeader->mapToGlobal(At)); });
    // Default settings give the first layout, until RestoreGridViews applies the stored one.
    ShowRegisterViews(TGridViewSettings {}.RegisterViews);
}

void TMainFrm::PlaceInfoLast()
{
    // The views follow "Info" in the model; on the screen "Info" stays last and takes the
    // width that is left.
    QHeaderView* header = RegisterGrid->horizontalHeader();
    // Only the place on the screen moves. The column keeps its number in the model, so code that
    // uses InfoCol still finds it.
    header->moveSection(header->visualIndex(InfoCol), header->count() - 1);
}

// Shows exactly the named columns and hides the other switchable ones. Upper and lower case are
// alike, and a name that fits no column has no effect.
void TMainFrm::ShowRegisterViews(const std::vector<std::string>& Names)
{
    for (const auto& [col, name] : ToggledColumns()) {
        auto* action = RegisterViewsMenu->findChild<QAction*>(ActionName(name));
        const bool on = std::any_of(Names.begin(), Names.end(),
            [&](const std::string& Shown) { return strcasecmp(Shown.c_str(), name.c_str()) == 0; });
        // Without this, each changed check mark would run the toggled handler and store the views
        // while only some of the columns were set.
        const QSignalBlocker quiet(action);
        action->setChecked(on);
        RegisterGrid->setColumnHidden(col, !on);
        if (on)
            RegisterGrid->setColumnWidth(col, RegisterNaturalWidths[static_cast<size_t>(col)]);
    }
}

void TMainFrm::ShowAddressBase(TAddressBase Base)
{
    RegisterModel->SetAddressBase(Base);
    BitModel->SetAddressBase(Base);
    AddressBaseMenu->findChild<QAction*>(QString("AddressBase") + AddressBaseName(Base))->setChecked(true);
}

// Both parts are applied without writing the file back.
void TMainFrm::RestoreGridViews()
{
    TGridViewSettings views;
    LoadGridViews(SettingsFile(), views);
    ShowRegisterViews(views.RegisterViews);
    ShowAddressBase(views.Base);
}

void TMainFrm::StoreGridViews()
{
    TGridViewSettings views;
    // A new settings object may already list default views; the list must hold only the columns
    // visible now.
    views.RegisterViews.clear();
    for (const auto& [col, name] : ToggledColumns())
        if (!RegisterGrid->isColumnHidden(col))
            views.RegisterViews.push_back(name);
    for (const auto& [base, text] : AddressBases)
        if (AddressBaseMenu->findChild<QAction*>(QString("AddressBase") + AddressBaseName(base))->isChecked())
            views.Base = base;
    // The leading :: calls the free function; the bare name would find this method instead.
    try {
        ::StoreGridViews(SettingsFile(), views);
    } catch (const EFileError&) {
        // A settings file that cannot be written costs only the choice at the next start.
    }
}
