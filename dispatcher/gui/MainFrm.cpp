/*
 * Builds the dispatcher's window and turns its actions into calls on Core. Running, saving and
 * inserting first finish the grid's open edit, so that the core works with what was typed. State
 * changes in the core lead to UpdateCommands, which enables the commands from Core.Commands() and
 * the Starting flag, while a timer keeps the status fields current in between. ProjectSettled
 * takes a snapshot of the project, and MayDropProject compares against it before opening,
 * creating, closing or leaving the window replaces the work.
 */
#include "dispatcher/gui/MainFrm.h"

#include "common/base/Translation.h"
#include "common/base/Version.h"
#include "common/qt/ErrorReport.h"
#include "common/qt/LogView.h"
#include "common/qt/LogoPanel.h"
#include "common/qt/ProgramImages.h"
#include "common/qt/ProjectFileDialogs.h"
#include "common/qt/QtText.h"
#include "common/qt/RecentMenu.h"
#include "common/qt/SaveChangesPrompt.h"
#include "common/qt/ToolActions.h"
#include "common/qt/WindowFrame.h"
#include "dispatcher/gui/ConfigFrm.h"
#include "dispatcher/gui/UnitGrid.h"
#include "dispatcher/gui/UnitGridModel.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {
// Client area at 96 dpi.
constexpr int FormWidth = 520;
constexpr int FormHeight = 400;
constexpr int Border = 4;

QString ProjectFilter()
{
    return QTr("Dispatcher project (*.RRLY)") + ";;" + QTr("All (*)");
}

QToolButton* MakeNavButton(QWidget* Parent, const char* Name, const char* Glyph, const char* Hint)
{
    auto* button = new QToolButton(Parent);
    button->setObjectName(Name);
    button->setText(Glyph);
    button->setToolTip(QTr(Hint));
    button->setAccessibleName(QTr(Hint));
    // Without focus on click, the buttons leave the keyboard focus in the grid's cell.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

TMainFrm::TMainFrm(TMainThread& MainThread, TRecentList& RecentList, const QUrl& LogoPage, QWidget* Parent)
    : QMainWindow(Parent)
    , Core(MainThread, RecentList)
    , RecentList(RecentList)
{
    setObjectName("MainFrm");
    setWindowIcon(ImageIcon("regrelay"));
    CreateToolBar();
    auto* central = new QWidget(this);
    auto* outer = new QHBoxLayout(central);
    outer->setContentsMargins(Border, Border, 0, Border);
    auto* left = new QVBoxLayout;
    left->addWidget(CreateTablePanel(), 1);
    LogView = new TLogView(Core.EventLog, central);
    // Room for six lines of text with the frame and a small margin: a line spacing of 15 and a
    // frame width of 1 give 90 + 2 + 4 = 96 pixels.
    LogView->setFixedHeight(LogView->fontMetrics().lineSpacing() * 6 + 2 * LogView->frameWidth() + 4);
    left->addWidget(LogView);
    outer->addLayout(left, 1);
    Logo = new TLogoPanel(QTr("Regrelay"), "regrelay", LogoPage, central);
    Logo->setToolTip(QTr("www"));
    outer->addWidget(Logo);
    setCentralWidget(central);
    Status = std::make_unique<TStatusFields>(
        *this, std::initializer_list<const char*> { "UnitsLabel", "MastersLabel", "RequestsLabel" });
    resize(ScaledPixels(FormWidth), ScaledPixels(FormHeight));
    // The starting size is also the smallest one; RestorePlacement measures a stored size against
    // this minimum before using it.
    setMinimumSize(size());

    ConfigForm = new TConfigFrm(Core.Settings, Core.Gateway.ComPort().Settings(), this);
    // Emulators started from the window have windows of their own, shown minimized.
    Core.Fleet.EmulatorOptions = { "--minimized" };
    Core.OnStateChanged = [this] { UpdateCommands(); };

    StatusTimer.setInterval(StatusIntervalMs);
    connect(&StatusTimer, &QTimer::timeout, this, &TMainFrm::RefreshStatus);
    StatusTimer.start();

    FillMRUMenu();
    UpdateCommands();
    RefreshTitle();
    ShowCaptionWhenMinimized(*this);
    // Last, so that the snapshot holds the state the constructor leaves and a fresh window does
    // not count as modified.
    ProjectSettled();
}

TMainFrm::~TMainFrm()
{
    // Core is a member and outlives this body, so a state change during its own destruction would
    // otherwise call UpdateCommands on widgets already deleted.
    Core.OnStateChanged = nullptr;
    StatusTimer.stop();
    // The grid and the log view use the core: they go while it is there.
    delete takeCentralWidget();
}

int TMainFrm::ScaledPixels(int Pixels) const
{
    // Scales from 96 dpi with integer division: 520 pixels become 780 at 144 dpi.
    return Pixels * logicalDpiY() / 96;
}

void TMainFrm::CreateToolBar()
{
    ProjectMenus
        = MakeProjectActions(this, { N_("Open project"), N_("Close project"), N_("Save project"), N_("New project") });
    ConfigMenu = MakeToolAction(
        this, "ConfigMenu", N_("Configuration"), N_("Configuration"), "regsim-config", Qt::CTRL | Qt::Key_Comma);
    RunMenu = MakeToolAction(this, "RunMenu", N_("Run emulators"), N_("Run emulators"), "regsim-run", Qt::Key_F9);
    StopMenu = MakeToolAction(
        this, "StopMenu", N_("Stop emulators"), N_("Stop emulators"), "regsim-stop", Qt::CTRL | Qt::Key_F2);
    AddMainToolBar(*this,
        { ProjectMenus.Open, ProjectMenus.Close, ProjectMenus.Save, ProjectMenus.New, nullptr, ConfigMenu, nullptr,
            RunMenu, StopMenu });
    ConnectProjectActions(ProjectMenus, this);
    connect(ConfigMenu, &QAction::triggered, this, &TMainFrm::ConfigMenuClick);
    connect(RunMenu, &QAction::triggered, this, &TMainFrm::RunMenuClick);
    connect(StopMenu, &QAction::triggered, this, &TMainFrm::StopMenuClick);
}

QWidget* TMainFrm::CreateTablePanel()
{
    TablePanel = new QWidget(this);
    TablePanel->setObjectName("TablePanel");
    auto* layout = new QHBoxLayout(TablePanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    Grid = new TUnitGrid(TablePanel);
    Model = new TUnitGridModel(Core.Table, Grid);
    // Must come before the connection below: setModel gives the view a new selection model, and a
    // connection to the earlier one would miss the row changes.
    Grid->setModel(Model);
    // The first cell to become current has no valid Previous, hence no row to finish. The new row
    // is captured by value, because the current index may have moved again by the time the queued
    // call runs.
    connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex& Current, const QModelIndex& Previous) {
            // Queued: the row is finished once the view has committed the cell it left.
            if (Previous.isValid())
                QMetaObject::invokeMethod(
                    this, [this, row = Current.row()] { CsvDBRowLeft(row); }, Qt::QueuedConnection);
        });
    auto* navigator = new QVBoxLayout;
    navigator->setSpacing(2);
    QToolButton* add = MakeNavButton(TablePanel, "CsvDBNavAdd", "+", N_("Insert"));
    QToolButton* del = MakeNavButton(TablePanel, "CsvDBNavDel", "-", N_("Delete"));
    QToolButton* valid = MakeNavButton(TablePanel, "CsvDBNavValid", "\u2713", N_("Post"));
    for (QToolButton* button : { add, del, valid })
        navigator->addWidget(button);
    navigator->addStretch();
    connect(add, &QToolButton::clicked, this, &TMainFrm::CsvDBNavAddClick);
    connect(del, &QToolButton::clicked, this, &TMainFrm::CsvDBNavDelClick);
    connect(valid, &QToolButton::clicked, this, &TMainFrm::CsvDBNavValidClick);
    layout->addWidget(Grid, 1);
    layout->addLayout(navigator);
    return TablePanel;
}

void TMainFrm::UpdateCommands()
{
    // Starting overrides whatever the core allows, so each command and the table stay disabled
    // until RunMenuClick clears the flag and calls this again.
    const TDispatcherCommands& commands = Core.Commands();
    ProjectMenus.Open->setEnabled(commands.Open && !Starting);
    ProjectMenus.Close->setEnabled(commands.Close && !Starting);
    ProjectMenus.Save->setEnabled(commands.Save && !Starting);
    ProjectMenus.New->setEnabled(commands.New && !Starting);
    ConfigMenu->setEnabled(commands.Configuration && !Starting);
    RunMenu->setEnabled(commands.Run && !Starting);
    StopMenu->setEnabled(commands.Stop && !Starting);
    TablePanel->setEnabled(commands.Table && !Starting);
    RefreshStatus();
}

void TMainFrm::RefreshStatus()
{
    const bool running = Core.State() == TDispatcherState::Running;
    const TTrafficFigures traffic = Core.Dispatch.Traffic();
    // The rate is fed on each refresh, also while stopped, although it is shown only when running.
    RequestRate.Add(TRequestRate::TClock::now(), traffic.Requests);
    Status->Set(0,
        QText(Format(Tr("Units running: %zu / %zu"), running ? Core.Fleet.RunningCount() : size_t { 0 },
            Core.Table.RowCount())));
    Status->Set(1, running ? QText(Format(Tr("Masters: %zu"), traffic.Masters)) : QString());
    Status->Set(2, running ? QText(Format(Tr("%.0f requests/s"), RequestRate.PerSecond())) : QString());
}

void TMainFrm::RefreshTitle()
{
    // Until ProjectTitle is set, the caption shows the form name and the program version.
    if (ProjectTitle)
        setWindowTitle(QText(Core.Project.Title()));
    else
        setWindowTitle(QText(Core.FormName() + Format(" [v%d.%d]", REGSIM_VERSION_MAJOR, REGSIM_VERSION_MINOR)));
}

void TMainFrm::FillMRUMenu()
{
    FillRecentMenu(*ProjectMenus.MRUMenu, RecentList, [this](const QString& Path) { OpenRecent(Path.toStdString()); });
}

TMainFrm::TStoredProject TMainFrm::CurrentProject()
{
    // The values are copied, so later edits leave the snapshot alone. Their order must match the
    // tuple in TStoredProject: swapping two members of the same type would still compile.
    const TDispatcherSettings& settings = Core.Settings;
    return { Core.Table.Rows(), Core.Table.IsOpen(),
        { settings.TcpIpPort, settings.RedirectIPPort, settings.GatewayEnabled, settings.MaxEmulatorRequests,
            settings.StartWhenListening },
        Core.Gateway.ComPort().Settings() };
}

void TMainFrm::ProjectSettled()
{
    Stored = CurrentProject();
}

bool TMainFrm::ProjectModified()
{
    // Compares values rather than tracking edits, so a row or port changed and then set back
    // counts as unmodified.
    return !(CurrentProject() == Stored);
}

bool TMainFrm::MayDropProject()
{
    // A row being typed counts once it is posted.
    Guarded([this] { FinishGridEdit(); });
    // SaveProject returns false when the file dialog is cancelled or the save fails, so the prompt
    // can tell that the changes are still unsaved.
    return ChangesSettled(this, ProjectModified(), [this] { return SaveProject(); });
}

void TMainFrm::CloseUnasked()
{
    // Makes closeEvent skip MayDropProject, so no prompt holds up a close requested by a signal.
    AskOnClose = false;
    close();
}

void TMainFrm::OpenRecent(const std::string& Path)
{
    if (MayDropProject())
        OpenPath(Path);
}

void TMainFrm::OpenPath(const std::string& Path)
{
    // The destructor takes the snapshot on leaving the function, after the calls at its end,
    // whether or not the project opened. What the attempt left in the core becomes the state that
    // later changes are measured against.
    struct TSettled {
        TMainFrm& Frm;
        ~TSettled() { Frm.ProjectSettled(); }
    } settled { *this };
    Guarded([&] {
        const bool opened = Core.Open(Path);
        // Once set, the flag survives a failed open, so the caption does not fall back to the
        // version.
        ProjectTitle = ProjectTitle || opened;
        // An opened project with rows is shown from its first row, and one without rows detaches
        // the grid. After a failed open the model is only refreshed, since the table may have
        // changed behind it.
        if (opened && Core.Table.RowCount() > 0) {
            Model->Attach();
            Grid->GoToRow(0);
        } else if (opened) {
            Model->Detach();
        } else {
            Model->Refresh();
        }
    });
    UpdateCommands();
    RefreshTitle();
}

void TMainFrm::OpenMenuClick()
{
    if (!MayDropProject())
        return;
    if (const auto path = ChooseProjectToOpen(this, ProjectFilter()))
        OpenPath(*path);
}

void TMainFrm::SaveMenuClick()
{
    SaveProject();
}

bool TMainFrm::SaveProject()
{
    // Posts the row being typed before the save, or the file would lack it.
    Guarded([this] { FinishGridEdit(); });
    const auto path = ChooseProjectToSave(this, ProjectFilter(), Core.Project.SaveDialogName());
    if (!path)
        return false;
    const bool saved = Guarded([&] { Core.Save(*path); });
    // The snapshot moves only after a successful save; after a failed one the project still counts
    // as modified.
    if (saved) {
        ProjectTitle = true;
        ProjectSettled();
    }
    RefreshTitle();
    return saved;
}

void TMainFrm::NewMenuClick()
{
    if (!MayDropProject())
        return;
    Guarded([this] {
        Core.New();
        // Attached before GoToRow, because a detached model has no rows to make current.
        Model->Attach();
        Grid->GoToRow(0);
    });
    ProjectSettled();
    UpdateCommands();
}

void TMainFrm::CloseMenuClick()
{
    if (!MayDropProject())
        return;
    Guarded([this] { Core.Close(); });
    ProjectSettled();
    ProjectTitle = true;
    Model->Detach();
    UpdateCommands();
    RefreshTitle();
}

void TMainFrm::ConfigMenuClick()
{
    ConfigForm->exec();
}

void TMainFrm::RunMenuClick()
{
    Guarded([this] { FinishGridEdit(); });
    // The window repaints while the emulators start one by one; no command may run meanwhile.
    Starting = true;
    // Called after Starting is set, so that the buttons are already disabled when Core.Run begins.
    UpdateCommands();
    Guarded([this] { Core.Run(); });
    Starting = false;
    // The window can be closed while Core.Run is still starting emulators; closeEvent then sets
    // Closing, and the grid and commands are left alone.
    if (Closing)
        return;
    Model->Refresh();
    UpdateCommands();
}

void TMainFrm::StopMenuClick()
{
    Guarded([this] { Core.Stop(); });
    UpdateCommands();
}

void TMainFrm::CsvDBNavAddClick()
{
    Guarded([this] {
        FinishGridEdit();
        // With no current cell the row is -1, which the clamp turns into 0, so the first row of an
        // empty or detached grid goes in at the top.
        const int row = std::clamp(Grid->currentIndex().row(), 0, Model->rowCount());
        if (!Model->Attached())
            Model->Attach();
        Model->Insert(row);
        Grid->GoToRow(row);
    });
}

void TMainFrm::CsvDBNavDelClick()
{
    const int row = Grid->currentIndex().row();
    // No current cell means nothing to delete, so the question is not asked.
    if (row < 0)
        return;
    const auto answer
        = QMessageBox::question(this, QTr("Confirm"), QTr("Delete record?"), QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    Guarded([&] {
        // The cursor stays at the same position or moves to the new last row: deleting row 4 of
        // five leaves four rows and selects row 3. When no row remains, the grid is detached.
        Model->Delete(row);
        if (Model->rowCount() == 0)
            Model->Detach();
        else
            Grid->GoToRow(std::min(row, Model->rowCount() - 1));
    });
}

void TMainFrm::CsvDBNavValidClick()
{
    Guarded([this] {
        Grid->CommitEdit();
        // Posting sorts the rows, so the cursor follows the returned position rather than the old
        // one. No position means that no edit was in progress, and the core is not told of a post.
        const std::optional<int> position = Model->Post();
        if (!position)
            return;
        Grid->GoToRow(*position);
        CsvDBAfterPost();
    });
}

void TMainFrm::CsvDBAfterPost()
{
    Core.RowPosted();
}

void TMainFrm::FinishGridEdit()
{
    // The editor's text must reach the model first, since FinishEdit judges by the model whether
    // the row changed. The core hears only of rows that were posted.
    Grid->CommitEdit();
    if (Model->FinishEdit())
        CsvDBAfterPost();
}

void TMainFrm::CsvDBRowLeft(int CurrentRow)
{
    const TUnitTable& table = Core.Table;
    // Nothing is left to finish if another handler has already ended the edit, or if the cursor is
    // back on the edited row.
    if (!table.Editing() || static_cast<int>(table.EditRow()) == CurrentRow)
        return;
    Guarded([&] {
        const bool posted = Model->FinishEdit();
        // Finishing may drop or re-sort rows, so the target is limited to the last one: if row 4
        // was chosen and only four rows remain, row 3 becomes current.
        Grid->GoToRow(std::min(CurrentRow, Model->rowCount() - 1));
        if (posted)
            CsvDBAfterPost();
    });
}

void TMainFrm::closeEvent(QCloseEvent* Event)
{
    // The question comes before Closing is set, so a refused close leaves the window fully usable.
    // A further close event after an accepted one skips both the question and the shutdown steps.
    if (!Closing && AskOnClose && !MayDropProject()) {
        Event->ignore();
        return;
    }
    if (!Closing) {
        Closing = true;
        // The emulators keep running; only starting further ones ends here.
        Core.Fleet.CancelRun();
        Guarded([this] { StorePlacement(); });
    }
    Event->accept();
    // RunWindowed ends the event loop on this signal, so it is sent only on the accepting path.
    emit FormClosed();
}
