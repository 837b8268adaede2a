/*
 * Builds the window around Core and turns tool bar commands into calls on it. A typical handler
 * runs its work under Guarded and then calls UpdateCommands, which reads the state of the buttons
 * back from the core, so a refused or failed command does not leave a button showing the wrong
 * state. Commands that replace the project first pass MayDropProject, which relies on two records
 * of change: CellHistory for cells and SettingsModified for what the dialogs alter. Values written
 * to the memory reach the tables by polling on RefreshTimer.
 */
#include "emulator/gui/MainFrm.h"

#include "common/base/Paths.h"
#include "common/qt/ActivityLeds.h"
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
#include "emulator/gui/BitFrm.h"
#include "emulator/gui/ConfigFrm.h"
#include "emulator/gui/ScriptFrm.h"
#include "emulator/gui/SimulationFrm.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <tuple>

namespace {
// Client area at 96 dpi.
constexpr int FormWidth = 463;
constexpr int FormHeight = 418;
constexpr int Border = 4;
constexpr const char* ProjectFilter = "Regsim (*.RSIM)";
// Not a typo: a name typed without extension gets ".RSIMX", which the project then replaces
// like any extension, so "plant" still saves plant.RSIM, .RSIM-R, .RSIM-B and .RSIM-S.
constexpr const char* DefaultSuffix = "RSIMX";
} // namespace

TMainFrm::TMainFrm(TMainThread& MainThread, TRecentList& RecentList, const QUrl& LogoPage, QWidget* Parent)
    : QMainWindow(Parent)
    , Core(MainThread, RecentList)
    , RecentList(RecentList)
    , RegisterRules(Core.Memory)
    , BitRules(Core.Memory)
    , CellHistory(Core.Memory)
    , RecordedRegisterRules(RegisterRules, CellHistory, TMemoryTable::HoldingRegisters)
    , RecordedBitRules(BitRules, CellHistory, TMemoryTable::Coils)
    , RefreshTimer(this)
    , CmdLineTimer(this)
{
    setObjectName("MainFrm");
    setWindowIcon(ImageIcon("regsim"));
    CreateToolBar();
    auto* central = new QWidget(this);
    auto* outer = new QHBoxLayout(central);
    outer->setContentsMargins(Border, Border, 0, Border);
    auto* left = new QVBoxLayout;
    CreateGrids();
    // Hangs its actions on RegisterMenu, BitMenu and the two tables, so all of these must exist by
    // now; the layout below likewise needs TablePanel.
    CreateEditActions();
    left->addWidget(TablePanel, 1);
    left->addWidget(CreateLogPanel());
    outer->addLayout(left, 1);
    Logo = new TLogoPanel(QTr("Regsim"), "regsim", LogoPage, central);
    outer->addWidget(Logo);
    setCentralWidget(central);
    Status = std::make_unique<TStatusFields>(*this,
        std::initializer_list<const char*> {
            "TestSettingsLabel", nullptr, "ServedLabel", "MastersLabel", "RequestsLabel", "LastMasterLabel" });
    // The test settings' mark stands out, on a line of its own above the figures.
    Status->Field(0)->setStyleSheet("color: #b00000; font-weight: bold");
    resize(ScaledPixels(FormWidth), ScaledPixels(FormHeight));

    BitForm = new TBitFrm(this);
    // Hooked up only now because UpdateCommands dereferences the actions and TablePanel, which are
    // null until the calls above have made them.
    Core.OnStateChanged = [this] { UpdateCommands(); };
    Core.OnIndicatorLit = [panel = LedPanel] { panel->Poke(); };
    RefreshTimer.setInterval(RefreshIntervalMs);
    connect(&RefreshTimer, &QTimer::timeout, this, [this] {
        Guarded([this] { RefreshGrids(); });
        // The status bar at most ten times a second.
        if (++RefreshTicks * RefreshIntervalMs >= StatusIntervalMs) {
            // With a 50 ms tick and a 100 ms status interval, the first tick gives 50 and the
            // second 100, so the status bar follows every second tick.
            RefreshTicks = 0;
            RefreshStatus();
        }
    });
    RefreshTimer.start();
    CmdLineTimer.setObjectName("CmdLineTimer");
    CmdLineTimer.setSingleShot(true);
    // A coarse timer may fire 5 % early; two seconds means two seconds.
    CmdLineTimer.setTimerType(Qt::PreciseTimer);
    CmdLineTimer.setInterval(static_cast<int>(TEmulator::CmdLineTimerInterval.count()));
    connect(&CmdLineTimer, &QTimer::timeout, this, &TMainFrm::CmdLineTimerTimer);

    FillMRUMenu();
    UpdateCommands();
    RefreshTitle();
    ShowCaptionWhenMinimized(*this);
}

TMainFrm::~TMainFrm()
{
    // Members such as Core are destroyed before the QWidget base deletes the remaining child
    // widgets, so what uses the core has to go in this body. The callbacks are cleared first: one
    // reaches into this window, the other holds a bare pointer to LedPanel, which goes with the
    // central widget.
    Core.OnStateChanged = nullptr;
    Core.OnIndicatorLit = nullptr;
    RefreshTimer.stop();
    CmdLineTimer.stop();
    // The views, their editors and the log view use the core: they go while it is there.
    delete takeCentralWidget();
}

int TMainFrm::ScaledPixels(int Pixels) const
{
    // Multiplies before dividing to keep the fraction until the end: at 144 dpi, 463 becomes 463 *
    // 144 / 96 = 694, while 144 / 96 taken first would give 1.
    return Pixels * logicalDpiY() / 96;
}

void TMainFrm::CreateToolBar()
{
    ProjectMenus = MakeProjectActions(this, { "Open", "Close", "Save", "New" });
    ConfigMenu = MakeToolAction(
        this, "ConfigMenu", "Config", "Define configuration", "regsim-config", Qt::CTRL | Qt::Key_Comma);
    ScriptMenu = MakeToolAction(this, "ScriptMenu", "Script", "Script editor", "regsim-script", Qt::CTRL | Qt::Key_E);
    ConnectMenu = MakeToolAction(this, "ConnectMenu", "Run/Stop", "Run/Stop emulator", "regsim-run", Qt::Key_F9);
    // Qt flips the check mark before it emits triggered, so the click handlers read the wanted
    // state from isChecked(). setChecked() does not emit triggered, which lets UpdateCommands
    // correct the mark without starting a command.
    ConnectMenu->setCheckable(true);
    SimulationMenu = MakeToolAction(this, "SimulationMenu", "Simulation",
        "Test settings: response delay, faults, word order, capture", "regsim-simulation", Qt::CTRL | Qt::Key_T);
    CaptureMenu = MakeToolAction(this, "CaptureMenu", "Capture", "Record the Modbus TCP traffic into a pcap file",
        "regsim-capture", Qt::CTRL | Qt::Key_R);
    CaptureMenu->setCheckable(true);
    // The commands of old first, in their order; the test settings after them.
    AddMainToolBar(*this,
        { ProjectMenus.Open, ProjectMenus.Close, ProjectMenus.Save, ProjectMenus.New, nullptr, ConfigMenu, ScriptMenu,
            nullptr, ConnectMenu, nullptr, SimulationMenu, CaptureMenu });
    ConnectProjectActions(ProjectMenus, this);
    connect(ConfigMenu, &QAction::triggered, this, &TMainFrm::ConfigMenuClick);
    connect(ScriptMenu, &QAction::triggered, this, &TMainFrm::ScriptMenuClick);
    connect(SimulationMenu, &QAction::triggered, this, &TMainFrm::SimulationMenuClick);
    connect(CaptureMenu, &QAction::triggered, this, &TMainFrm::CaptureMenuClick);
    connect(ConnectMenu, &QAction::triggered, this, &TMainFrm::ConnectMenuClick);
}

QWidget* TMainFrm::CreateLogPanel()
{
    auto* panel = new QWidget(this);
    panel->setObjectName("LogPanel");
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    LedPanel = new TActivityLedPanel(Core.RxLed, Core.TxLed, panel);
    LogView = new TLogView(Core.EventLog, panel);
    // Six lines of text plus both frame edges and 4 pixels: with a line spacing of 16 and a frame
    // of 1 that is 96 + 2 + 4 = 102.
    LogView->setFixedHeight(LogView->fontMetrics().lineSpacing() * 6 + 2 * LogView->frameWidth() + 4);
    layout->addWidget(LedPanel, 0, Qt::AlignTop);
    layout->addWidget(LogView, 1);
    return panel;
}

void TMainFrm::UpdateCommands()
{
    const TProjectCommands commands = Core.Commands();
    ProjectMenus.Open->setEnabled(commands.Open);
    ProjectMenus.Close->setEnabled(commands.Close);
    ProjectMenus.Save->setEnabled(commands.Save);
    ProjectMenus.New->setEnabled(commands.New);
    ConfigMenu->setEnabled(commands.Config);
    ScriptMenu->setEnabled(commands.Script);
    // The test settings reach the server at its next start, as the configuration does.
    SimulationMenu->setEnabled(commands.Config);
    CaptureMenu->setEnabled(commands.RunStop);
    CaptureMenu->setChecked(Core.Settings.Simulation.Capture.Enabled);
    ConnectMenu->setEnabled(commands.RunStop);
    // The check mark shows what was asked for and the icon what the core reports as running; the
    // two come from separate queries and need not agree at every moment.
    ConnectMenu->setChecked(Core.RunRequested());
    ConnectMenu->setIcon(ImageIcon(Core.Running() ? "regsim-stop" : "regsim-run"));
    TablePanel->setEnabled(commands.TableArea);
    RefreshStatus();
}

void TMainFrm::RefreshTitle()
{
    const std::string& title = Core.Project.Title();
    setWindowTitle(QText(title.empty() ? Core.Caption() : title));
}

void TMainFrm::FillMRUMenu()
{
    FillRecentMenu(*ProjectMenus.MRUMenu, RecentList, [this](const QString& Path) { MRUItemClick(Path); });
}

void TMainFrm::MRUItemClick(const QString& Path)
{
    if (!MayDropProject())
        return;
    Guarded([&] { OpenProject([this, path = Path.toStdString()] { Core.Project.Open(path); }); });
}

// Open, from the dialog, the recent list or the command line: the tables are rebuilt
// from the memory whatever step failed, and the filters are off again after a success.
void TMainFrm::OpenProject(const std::function<void()>& Open)
{
    // Its destructor runs on success and during an exception alike. When Open throws, the header
    // captions and filters below are left alone, the clean-up still happens, and the exception
    // goes on to the caller.
    struct TAfterOpen {
        TMainFrm& Frm;
        ~TAfterOpen()
        {
            // Whatever step failed, the tables hold another project now.
            Frm.ProjectSettled(false);
            Frm.RefreshGrids();
            Frm.UpdateCommands();
            Frm.RefreshTitle();
        }
    } after { *this };
    Open();
    SetHeaderCaptions();
    FiltersOff();
}

bool TMainFrm::ProjectModified() const
{
    return CellHistory.Modified() || SettingsModified;
}

void TMainFrm::ProjectSettled(bool KeepHistory)
{
    // After a save the edits stay in the history, so they can still be undone; after a change of
    // project they are dropped, since they belong to cells of the former one.
    if (KeepHistory)
        CellHistory.MarkSaved();
    else
        CellHistory.Clear();
    SettingsModified = false;
}

bool TMainFrm::MayDropProject()
{
    return ChangesSettled(this, ProjectModified(), [this] {
        // Nothing is stored while the server uses the memory.
        if (Core.Running()) {
            // ConnectMenuClick takes its direction from the check mark; left set, it would call
            // Core.Run() instead of Core.Stop().
            ConnectMenu->setChecked(false);
            ConnectMenuClick();
        }
        return SaveProject();
    });
}

template <class TWatch> void TMainFrm::WatchChanges(TWatch Watch, const std::function<void()>& Show)
{
    // Watch has to return a copy, not references into the core, or the later comparison would set
    // the changed values against themselves. A port changed from 502 to 503 and back within one
    // dialog compares equal and marks nothing. The comparison sits in a destructor so that changes
    // made before Show throws count too, and it only ever sets the flag, so an earlier change is
    // not forgotten.
    const auto before = Watch();
    struct TAfter {
        TMainFrm& Frm;
        const decltype(before)& Before;
        TWatch& Watch;
        ~TAfter()
        {
            if (!(Watch() == Before))
                Frm.SettingsModified = true;
        }
    } after { *this, before, Watch };
    Show();
}

void TMainFrm::OpenMenuClick()
{
    if (!MayDropProject())
        return;
    const auto path = ChooseProjectToOpen(this, QTr(ProjectFilter), DefaultSuffix);
    if (path)
        Guarded([&] { OpenProject([&] { Core.Project.Open(*path); }); });
}

void TMainFrm::SaveMenuClick()
{
    SaveProject();
}

bool TMainFrm::SaveProject()
{
    const auto path = ChooseProjectToSave(this, QTr(ProjectFilter), Core.Project.SaveDialogName(), DefaultSuffix);
    if (!path)
        return false;
    // A failed save returns false and skips ProjectSettled, so the project still counts as
    // modified and the user is asked again before it is dropped.
    const bool saved = Guarded([&] { Core.Project.Save(*path); });
    if (saved)
        ProjectSettled(true);
    FillMRUMenu();
    RefreshTitle();
    return saved;
}

void TMainFrm::NewMenuClick()
{
    if (!MayDropProject())
        return;
    // The steps after this run whether or not New succeeded, because the memory may have changed
    // before a failure.
    Guarded([this] { Core.Project.New(); });
    ProjectSettled(false);
    RefreshGrids();
    UpdateCommands();
}

void TMainFrm::CloseMenuClick()
{
    if (!MayDropProject())
        return;
    Guarded([this] { Core.Project.Close(); });
    ProjectSettled(false);
    FiltersOff();
    RefreshGrids();
    UpdateCommands();
    RefreshTitle();
}

void TMainFrm::ConfigMenuClick()
{
    Guarded([this] {
        // The watched tuple names everything the dialog is handed: the settings, both table sizes
        // and the serial port's settings. A value added to the dialog but kept elsewhere must be
        // added here too, or changing it will not prompt for a save.
        WatchChanges(
            [this] {
                return std::tuple(Core.Settings, Core.Memory.NumRegisters(), Core.Memory.NumBits(),
                    Core.Gateway.ComPort().Settings());
            },
            [this] {
                if (ShowConfigDialog(Core.Settings, Core.Memory, Core.Gateway.ComPort().Settings(), this))
                    RefreshGrids();
            });
    });
    UpdateCommands();
}

void TMainFrm::ScriptMenuClick()
{
    Guarded([this] {
        TScriptFrm frm(Core.ScriptHost, Core.ScriptText, Core.Settings,
            SettingsFilePath(Core.SettingsName() + ".ini").string(), this);
        // Only the script's text and its enabled flag are compared, although the window receives
        // all of Core.Settings.
        WatchChanges([this] { return std::tuple(Core.ScriptText, Core.Settings.ScriptEnabled); }, [&] { frm.exec(); });
    });
    UpdateCommands();
}

void TMainFrm::SimulationMenuClick()
{
    Guarded([this] {
        // The word order is kept in the memory and not in the settings, so it is watched
        // separately.
        WatchChanges([this] { return std::tuple(Core.Settings.Simulation, Core.Memory.WordOrder()); },
            [this] {
                if (ShowSimulationDialog(Core.Settings.Simulation, Core.Memory, this))
                    RefreshGrids();
            });
    });
    UpdateCommands();
}

void TMainFrm::CaptureMenuClick()
{
    Guarded([this] {
        TCaptureSettings& capture = Core.Settings.Simulation.Capture;
        const bool on = CaptureMenu->isChecked();
        // The file is asked for only while none is set, and the answer is stored through the
        // reference for later presses. If it comes back empty, capture is requested off, and
        // UpdateCommands then sets the button from the stored setting.
        if (on && capture.File.empty())
            capture.File = AskCaptureFile(this, {});
        Core.SetCaptureOn(on && !capture.File.empty());
    });
    UpdateCommands();
}

void TMainFrm::ConnectMenuClick()
{
    Guarded([this] {
        if (ConnectMenu->isChecked())
            Core.Run();
        else
            Core.Stop();
    });
    UpdateCommands();
}

void TMainFrm::CmdLineTimerTimer()
{
    // The timer is single-shot and already idle when it fires; stopping it matters when this
    // public slot is called directly, as a pending start would otherwise follow.
    CmdLineTimer.stop();
    ConnectMenu->setChecked(true);
    ConnectMenuClick();
}

void TMainFrm::ApplyCommandLine(const TCommandLine& Options)
{
    bool autoStart = false;
    OpenProject([&] { autoStart = Core.ApplyCommandLine(Options.Positional, Options.KeepGateway); });
    // Options come after OpenProject so that they win over values the project brings. They do not
    // pass through WatchChanges, so they alone do not make the project modified. If opening
    // throws, neither they nor the timer take effect.
    if (Options.Port)
        Core.Settings.TcpIpPort = *Options.Port;
    ApplySimulationOptions(Options.Simulation, Core.Settings.Simulation, Core.Memory);
    Core.EventLog.SetViewRequest(Options.ViewRequest);
    LogView->ViewRequestMenu()->setChecked(Options.ViewRequest);
    if (autoStart)
        CmdLineTimer.start(Options.ServeAtOnce ? 0 : CmdLineTimer.interval());
}

void TMainFrm::closeEvent(QCloseEvent* Event)
{
    // A close request while the sequence runs (it waits for the server) is refused; the
    // sequence itself runs once.
    if (Closing || (AskOnClose && !MayDropProject())) {
        Event->ignore();
        return;
    }
    // Set only once the user has agreed, so a cancelled prompt leaves the window closable, and
    // before Core.Exit(), during which another close request may arrive. Exit and the placement
    // are guarded separately, so a failure in the first does not lose the second.
    Closing = true;
    Guarded([this] { Core.Exit(); });
    Guarded([this] { StorePlacement(); });
    RefreshTimer.stop();
    Event->accept();
    emit FormClosed();
}

void TMainFrm::CloseUnasked()
{
    // close() still goes through closeEvent, so the whole sequence runs and only the question is
    // left out.
    AskOnClose = false;
    close();
}
