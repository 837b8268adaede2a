#include "emulator/gui/MainFrm.h"

#include "common/base/Paths.h"
#include "common/qt/ActivityLeds.h"
#include "common/qt/ErrorReport.h"
#include "common/qt/LogView.h"
#include "common/qt/LogoPanel.h"
#include "common/qt/ProgramImages.h"
#include "common/qt/QtText.h"
#include "common/qt/ToolActions.h"
#include "emulator/gui/BitFrm.h"
#include "emulator/gui/ConfigFrm.h"
#include "emulator/gui/ScriptFrm.h"
#include "emulator/gui/SimulationFrm.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Client area at 96 dpi.
constexpr int FormWidth = 463;
constexpr int FormHeight = 418;
constexpr int Border = 4;
constexpr const char* ProjectFilter = "Regsim (*.RSIM)";
constexpr const char* DefaultSuffix = "RSIMX";
} // namespace

TMainFrm::TMainFrm(TMainThread& MainThread, TRecentList& RecentList, const QUrl& LogoPage, QWidget* Parent)
    : QMainWindow(Parent)
    , Core(MainThread, RecentList)
    , RecentList(RecentList)
    , RegisterEditing(Core.Memory)
    , BitEditing(Core.Memory)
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
    left->addWidget(TablePanel, 1);
    left->addWidget(CreateLogPanel());
    outer->addLayout(left, 1);
    Logo = new TLogoPanel(QTr("Regsim"), "regsim", LogoPage, central);
    outer->addWidget(Logo);
    setCentralWidget(central);
    resize(ScaledPixels(FormWidth), ScaledPixels(FormHeight));

    BitForm = new TBitFrm(this);
    Core.OnStateChanged = [this] { UpdateCommands(); };
    Core.OnIndicatorLit = [panel = LedPanel] { panel->Poke(); };
    RefreshTimer.setInterval(RefreshIntervalMs);
    connect(&RefreshTimer, &QTimer::timeout, this, [this] { Guarded([this] { RefreshGrids(); }); });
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
}

TMainFrm::~TMainFrm()
{
    Core.OnStateChanged = nullptr;
    Core.OnIndicatorLit = nullptr;
    RefreshTimer.stop();
    CmdLineTimer.stop();
    // The views, their editors and the log view use the core: they go while it is there.
    delete takeCentralWidget();
}

int TMainFrm::ScaledPixels(int Pixels) const
{
    return Pixels * logicalDpiY() / 96;
}

void TMainFrm::CreateToolBar()
{
    auto* toolBar = addToolBar(QTr("Tools"));
    toolBar->setObjectName("ToolBar");
    toolBar->setMovable(false);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    OpenMenu = MakeToolAction(this, "OpenMenu", "Open", "Open project", "regsim-open");
    CloseMenu = MakeToolAction(this, "CloseMenu", "Close", "Close project", "regsim-close");
    SaveMenu = MakeToolAction(this, "SaveMenu", "Save", "Save project", "regsim-save");
    NewMenu = MakeToolAction(this, "NewMenu", "New", "New project", "regsim-new");
    ConfigMenu = MakeToolAction(this, "ConfigMenu", "Config", "Define configuration", "regsim-config");
    ScriptMenu = MakeToolAction(this, "ScriptMenu", "Script", "Script editor", "regsim-script");
    SimulationMenu = MakeToolAction(this, "SimulationMenu", "Simulation",
        "Test settings: response delay, faults, word order, capture", "regsim-simulation");
    ConnectMenu = MakeToolAction(this, "ConnectMenu", "Run/Stop", "Run/Stop emulator", "regsim-run");
    ConnectMenu->setCheckable(true);
    CaptureMenu = MakeToolAction(
        this, "CaptureMenu", "Capture", "Record the Modbus TCP traffic into a pcap file", "regsim-capture");
    CaptureMenu->setCheckable(true);
    MRUMenu = new QMenu(this);
    MRUMenu->setObjectName("MRUMenu");
    OpenMenu->setMenu(MRUMenu);
    for (QAction* action : { OpenMenu, CloseMenu, SaveMenu, NewMenu })
        toolBar->addAction(action);
    toolBar->addSeparator();
    toolBar->addAction(ConfigMenu);
    toolBar->addAction(ScriptMenu);
    toolBar->addAction(SimulationMenu);
    toolBar->addSeparator();
    toolBar->addAction(ConnectMenu);
    toolBar->addAction(CaptureMenu);
    NameToolButtons(toolBar);
    if (auto* openButton = qobject_cast<QToolButton*>(toolBar->widgetForAction(OpenMenu)))
        openButton->setPopupMode(QToolButton::MenuButtonPopup);
    connect(OpenMenu, &QAction::triggered, this, &TMainFrm::OpenMenuClick);
    connect(CloseMenu, &QAction::triggered, this, &TMainFrm::CloseMenuClick);
    connect(SaveMenu, &QAction::triggered, this, &TMainFrm::SaveMenuClick);
    connect(NewMenu, &QAction::triggered, this, &TMainFrm::NewMenuClick);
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
    LogView->setFixedHeight(LogView->fontMetrics().lineSpacing() * 6 + 2 * LogView->frameWidth() + 4);
    layout->addWidget(LedPanel, 0, Qt::AlignTop);
    layout->addWidget(LogView, 1);
    return panel;
}

void TMainFrm::UpdateCommands()
{
    const TProjectCommands commands = Core.Commands();
    OpenMenu->setEnabled(commands.Open);
    CloseMenu->setEnabled(commands.Close);
    SaveMenu->setEnabled(commands.Save);
    NewMenu->setEnabled(commands.New);
    ConfigMenu->setEnabled(commands.Config);
    ScriptMenu->setEnabled(commands.Script);
    // The test settings reach the server at its next start, as the configuration does.
    SimulationMenu->setEnabled(commands.Config);
    CaptureMenu->setEnabled(commands.RunStop);
    CaptureMenu->setChecked(Core.Settings.Simulation.Capture.Enabled);
    ConnectMenu->setEnabled(commands.RunStop);
    ConnectMenu->setChecked(Core.RunRequested());
    ConnectMenu->setIcon(ImageIcon(Core.Running() ? "regsim-stop" : "regsim-run"));
    TablePanel->setEnabled(commands.TableArea);
}

void TMainFrm::RefreshTitle()
{
    const std::string& title = Core.Project.Title();
    setWindowTitle(QText(title.empty() ? Core.Caption() : title));
}

void TMainFrm::FillMRUMenu()
{
    MRUMenu->clear();
    for (const auto& [entry, index] : RecentList.MenuEntries()) {
        QAction* item = MRUMenu->addAction(QText(entry));
        item->setData(static_cast<qulonglong>(index));
        connect(item, &QAction::triggered, this, [this, item] { MRUItemClick(item->text()); });
    }
}

void TMainFrm::MRUItemClick(const QString& Path)
{
    Guarded([&] { OpenProject([this, path = Path.toStdString()] { Core.Project.Open(path); }); });
}

// Open, from the dialog, the recent list or the command line: the tables are rebuilt
// from the memory whatever step failed, and the filters are off again after a success.
void TMainFrm::OpenProject(const std::function<void()>& Open)
{
    struct TAfterOpen {
        TMainFrm& Frm;
        ~TAfterOpen()
        {
            Frm.RefreshGrids();
            Frm.UpdateCommands();
            Frm.RefreshTitle();
        }
    } after { *this };
    Open();
    SetHeaderCaptions();
    FiltersOff();
}

void TMainFrm::OpenMenuClick()
{
    QFileDialog dialog(this, QTr("Open project"), ".", QTr(ProjectFilter));
    dialog.setObjectName("OpenDialog");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(DefaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const std::string path = dialog.selectedFiles().front().toStdString();
    Guarded([&] { OpenProject([&] { Core.Project.Open(path); }); });
}

void TMainFrm::SaveMenuClick()
{
    QFileDialog dialog(this, QTr("Save project"), QText(Core.Project.SaveDialogName()), QTr(ProjectFilter));
    dialog.setObjectName("SaveDialog");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(DefaultSuffix);
    if (Core.Project.SaveDialogName().empty())
        dialog.setDirectory(".");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const std::string path = dialog.selectedFiles().front().toStdString();
    Guarded([&] { Core.Project.Save(path); });
    FillMRUMenu();
    RefreshTitle();
}

void TMainFrm::NewMenuClick()
{
    Guarded([this] { Core.Project.New(); });
    RefreshGrids();
    UpdateCommands();
}

void TMainFrm::CloseMenuClick()
{
    Guarded([this] { Core.Project.Close(); });
    FiltersOff();
    RefreshGrids();
    UpdateCommands();
    RefreshTitle();
}

void TMainFrm::ConfigMenuClick()
{
    Guarded([this] {
        if (ShowConfigDialog(Core.Settings, Core.Memory, Core.Gateway.ComPort().Settings(), this))
            RefreshGrids();
    });
    UpdateCommands();
}

void TMainFrm::ScriptMenuClick()
{
    Guarded([this] {
        TScriptFrm frm(Core.ScriptHost, Core.ScriptText, Core.Settings,
            SettingsFilePath(Core.SettingsName() + ".ini").string(), this);
        frm.exec();
    });
    UpdateCommands();
}

void TMainFrm::SimulationMenuClick()
{
    Guarded([this] {
        if (ShowSimulationDialog(Core.Settings.Simulation, Core.Memory, this))
            RefreshGrids();
    });
    UpdateCommands();
}

void TMainFrm::CaptureMenuClick()
{
    Guarded([this] {
        TCaptureSettings& capture = Core.Settings.Simulation.Capture;
        const bool on = CaptureMenu->isChecked();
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
    CmdLineTimer.stop();
    ConnectMenu->setChecked(true);
    ConnectMenuClick();
}

void TMainFrm::ApplyCommandLine(const TCommandLine& Options)
{
    bool autoStart = false;
    OpenProject([&] { autoStart = Core.ApplyCommandLine(Options.Positional, Options.KeepGateway); });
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
    if (Closing) {
        Event->ignore();
        return;
    }
    Closing = true;
    Guarded([this] { Core.Exit(); });
    Guarded([this] { StorePlacement(); });
    RefreshTimer.stop();
    Event->accept();
    emit FormClosed();
}
