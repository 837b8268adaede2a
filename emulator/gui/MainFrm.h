#pragma once
// The emulator's main window: tool bar, the register table over the bit table, the event
// log with the Rx/Tx lamps, the logo. A thin front over TEmulator: the handlers keep the
// names of the emulator's commands and forward to the core; the tables are views over the
// slave memory, refreshed from its change tracking.
#include "common/qt/StatusFields.h"
#include "common/qt/ToolActions.h"
#include "common/runtime/MainThread.h"
#include "common/runtime/TrafficFigures.h"
#include "emulator/core/CommandLine.h"
#include "emulator/core/Emulator.h"
#include "emulator/core/EmulatorReadiness.h"
#include "emulator/core/memory/AddressBase.h"
#include "emulator/core/project/DeviceMapSection.h"
#include "emulator/gui/BitEditRules.h"
#include "emulator/gui/CellHistory.h"
#include "emulator/gui/GeneratorMarks.h"
#include "emulator/gui/GridLayout.h"
#include "emulator/gui/RecordedEditRules.h"
#include "emulator/gui/RegisterEditRules.h"

#include <QMainWindow>
#include <QTimer>
#include <QUrl>

#include <memory>

class QAction;
class QMenu;
class QSplitter;
class QTabWidget;
class QTableView;
class TActivityLedPanel;
class TBitFrm;
class TBitGridModel;
class TLogView;
class TLogoPanel;
class TRegisterGridModel;

class TMainFrm : public QMainWindow {
    Q_OBJECT
public:
    /// Live values reach the tables at most this long after they were written.
    static constexpr int RefreshIntervalMs = 50;
    /// The status bar's figures are refreshed this often.
    static constexpr int StatusIntervalMs = 100;

    /// Creates the window over a new core (FormCreate); LogoPage is what the logo opens.
    TMainFrm(TMainThread& MainThread, TRecentList& RecentList, const QUrl& LogoPage, QWidget* Parent = nullptr);
    ~TMainFrm() override;

    /// The core the window forwards to.
    TEmulator& Emulator() { return Core; }

    /// Applies the command line: PROJECT [INSTANCE [PORT]] and the options. Throws what a
    /// failing Open throws; starts CmdLineTimer when all three were accepted.
    void ApplyCommandLine(const TCommandLine& Options);
    /// The settings file the window's placement lives in.
    std::string SettingsFile() const;
    /// Takes the placement from the settings file (before the window is first shown).
    void RestorePlacement();

    /// Refreshes both tables from the memory's changes; a reshape rebuilds them.
    void RefreshGrids();
    /// Refreshes the status bar: what is served, the masters and requests, the test
    /// settings that are on. Each call takes a reading of the request rate.
    void RefreshStatus();

    QTableView* RegistersWordSGrid() const { return RegisterGrid; }
    QTableView* BitsSGrid() const { return BitGrid; }
    /// The input tables' own pages; in their panes only while the tables are their own.
    QTableView* InputRegistersSGrid() const { return InputRegisterGrid; }
    QTableView* DiscreteInputsSGrid() const { return DiscreteInputGrid; }
    QTabWidget* RegisterPages() const { return PageControlRegisters; }
    QTabWidget* BitPages() const { return PageControlBits; }
    /// The row menu's map commands, on the rows selected in Grid (one of the four tables).
    void MarkRows(QTableView* Grid, TAccessMark Mark);
    TBitFrm* BitFrm() const { return BitForm; }
    TLogView* LogMemo() const { return LogView; }
    /// The user's edits of the tables since the last Open, New or Close.
    TCellHistory& History() { return CellHistory; }
    /// Whether a cell, the script or the configuration changed since the last Open or Save.
    bool ProjectModified() const;

    /// The close requests of the system (signals, the dispatcher): the close sequence
    /// without asking to save, which never happens then.
    void CloseUnasked();

signals:
    /// The close sequence has run and the window has closed.
    void FormClosed();

public slots:
    void OpenMenuClick();
    void CloseMenuClick();
    void SaveMenuClick();
    void NewMenuClick();
    /// "New from capture…": a capture and a project name asked for, the project learnt
    /// and opened.
    void NewFromCaptureMenuClick();
    /// Tool bar "Config": the configuration dialog.
    void ConfigMenuClick();
    /// Tool bar "Script": the script window.
    void ScriptMenuClick();
    /// Tool bar "Simulation": the test settings dialog.
    void SimulationMenuClick();
    /// The capture toggle: records the traffic while running (asks for a file first when
    /// none is set).
    void CaptureMenuClick();
    /// The Run/Stop toggle.
    void ConnectMenuClick();
    void GotoRegisterMenuClick();
    void GotoBitMenuClick();
    void FilterRegistersMenuClick();
    void FilterBitsMenuClick();
    /// Ctrl+Z, Ctrl+Y: the last cell edit undone, done again.
    void UndoMenuClick();
    void RedoMenuClick();
    /// Ctrl+C: the selected cells of the table with the focus as tab-separated text.
    void CopyCellsMenuClick();
    /// Ctrl+V: tab-separated text into the table from the current cell on, each value
    /// checked by its column's rules first; one bad value refuses the whole paste.
    void PasteCellsMenuClick();
    /// Ctrl+F: the next row whose "Info" holds a text.
    void FindMenuClick();
    void CmdLineTimerTimer();
    /// Caption and title from the project.
    void RefreshTitle();

protected:
    void closeEvent(QCloseEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void CreateToolBar();
    void CreateEditActions();
    QTableView* ActiveGrid() const;
    bool EditorOpen() const;
    void PasteCells(QTableView* Grid, const QString& Text);
    /// Whether the project may be dropped: asks to save first when it was modified.
    bool MayDropProject();
    /// Save with its dialog; true once the project was stored.
    bool SaveProject();
    /// Runs a dialog Show over the project; a change of what Watch gives makes it modified.
    template <class TWatch> void WatchChanges(TWatch Watch, const std::function<void()>& Show);
    /// The project is as stored (after Open, New, Close or Save).
    void ProjectSettled(bool KeepHistory);
    void CreateGrids();
    QWidget* CreateLogPanel();
    void SetUpGrid(QTableView* Grid, const std::vector<int>& Widths);
    void SetHeaderCaptions();
    void FillMRUMenu();
    void MRUItemClick(const QString& Path);
    void OpenProject(const std::function<void()>& Open);
    void UpdateCommands();
    /// Tells whoever started the program that it serves, or no longer does.
    void TellReadiness();
    void ApplyFilter(QTableView* Grid, int Rows, int InfoCol, bool On);
    void FiltersOff();
    void RegistersWordSGridMouseDown(const QPoint& At);
    void BitsSGridMouseDown(const QPoint& At);
    void CreateInputPages();
    /// The panes' pages as the input tables' modes say, after a reshape or the configuration.
    void ShowInputPages();
    /// Refreshes the input tables' pages from their memory's changes.
    void RefreshInputPages();
    /// Adds the map commands to Menu; they act on the grid whose menu opened last.
    void AddAccessActions(QMenu* Menu);
    /// The table Grid shows.
    TMemoryTable TableOf(const QTableView* Grid) const;
    /// The memory that holds Grid's rows.
    TSlaveMemory& MemoryOf(const QTableView* Grid);
    /// Pops Menu up at At in Grid's viewport, for Grid.
    void PopupRowMenu(QMenu* Menu, QTableView* Grid, const QPoint& At);
    /// The row menus' "Generator…" and the marks of generated rows.
    void CreateGeneratorMenus();
    /// "Generator…" over the rows chosen in Grid, which shows Table.
    void GeneratorMenuClick(QTableView* Grid, TMemoryTable Table);
    /// The marks follow the project's generators.
    void RefreshGeneratorMarks();
    bool GotoRow(QTableView* Grid, const QString& Caption, const QString& Prompt, int Rows);
    void CreateViewMenus();
    void PlaceInfoLast();
    void ShowRegisterViews(const std::vector<std::string>& Names);
    void ShowAddressBase(TAddressBase Base);
    void RestoreGridViews();
    void StoreGridViews();
    void StorePlacement();
    int ScaledPixels(int Pixels) const;

    TEmulator Core;
    TRecentList& RecentList;
    TRegisterEditRules RegisterRules;
    TBitEditRules BitRules;
    TCellHistory CellHistory;
    TRecordedEditRules RecordedRegisterRules;
    TRecordedEditRules RecordedBitRules;
    TRegisterEditRules InputRegisterRules;
    TBitEditRules DiscreteInputRules;
    TRecordedEditRules RecordedInputRegisterRules;
    TRecordedEditRules RecordedDiscreteInputRules;
    bool SettingsModified = false;
    bool AskOnClose = true;
    TRegisterGridModel* RegisterModel = nullptr;
    TBitGridModel* BitModel = nullptr;
    TRegisterGridModel* InputRegisterModel = nullptr;
    TBitGridModel* DiscreteInputModel = nullptr;
    QTableView* InputRegisterGrid = nullptr;
    QTableView* DiscreteInputGrid = nullptr;
    QMenu* InputMenu = nullptr;
    QTableView* MenuGrid = nullptr;
    std::vector<QAction*> AccessMenus;

    TProjectActions ProjectMenus {};
    QAction* ConfigMenu = nullptr;
    QAction* ScriptMenu = nullptr;
    QAction* SimulationMenu = nullptr;
    QAction* ConnectMenu = nullptr;
    QAction* CaptureMenu = nullptr;
    QWidget* TablePanel = nullptr;
    QSplitter* Splitter = nullptr;
    QTabWidget* PageControlRegisters = nullptr;
    QTabWidget* PageControlBits = nullptr;
    QTableView* RegisterGrid = nullptr;
    QTableView* BitGrid = nullptr;
    QMenu* RegisterMenu = nullptr;
    QMenu* BitMenu = nullptr;
    QAction* GotoRegisterMenu = nullptr;
    QAction* FilterRegistersMenu = nullptr;
    QAction* GotoBitMenu = nullptr;
    QAction* FilterBitsMenu = nullptr;
    QMenu* RegisterViewsMenu = nullptr;
    QMenu* AddressBaseMenu = nullptr;
    /// The register table's column widths as made, for a view shown again.
    std::vector<int> RegisterNaturalWidths;
    QAction* RegisterGeneratorMenu = nullptr;
    QAction* BitGeneratorMenu = nullptr;
    TGeneratorMarks GeneratorMarks;
    QAction* UndoMenu = nullptr;
    QAction* RedoMenu = nullptr;
    QAction* CopyCellsMenu = nullptr;
    QAction* PasteCellsMenu = nullptr;
    QAction* FindMenu = nullptr;
    QString LastFind;
    TLogView* LogView = nullptr;
    TActivityLedPanel* LedPanel = nullptr;
    TLogoPanel* Logo = nullptr;
    TBitFrm* BitForm = nullptr;
    std::unique_ptr<TStatusFields> Status;
    TRequestRate RequestRate;
    QTimer RefreshTimer;
    int RefreshTicks = 0;
    QTimer CmdLineTimer;
    std::unique_ptr<TReadinessTeller> Readiness; ///< --ready-file and the service manager
    bool Closing = false;
};
