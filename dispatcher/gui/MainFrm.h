#pragma once
// The dispatcher's main window: tool bar, the unit table grid with its navigator buttons,
// the event log, the logo. A thin front over TDispatcher: the handlers keep the names of
// the dispatcher's commands and forward to the core; the grid is a view over the unit table.
#include "common/files/RecentList.h"
#include "common/qt/StatusFields.h"
#include "common/qt/ToolActions.h"
#include "common/runtime/MainThread.h"
#include "common/runtime/TrafficFigures.h"
#include "dispatcher/core/Dispatcher.h"

#include <QMainWindow>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

class QAction;
class QMenu;
class QToolButton;
class TConfigFrm;
class TLogView;
class TLogoPanel;
class TUnitGrid;
class TUnitGridModel;

class TMainFrm : public QMainWindow {
    Q_OBJECT
public:
    /// Creates the window over a new core (FormCreate); LogoPage is what the logo opens.
    TMainFrm(TMainThread& MainThread, TRecentList& RecentList, const QUrl& LogoPage, QWidget* Parent = nullptr);
    ~TMainFrm() override;

    /// The core the window forwards to.
    TDispatcher& Dispatcher() { return Core; }

    /// The status bar is refreshed this often.
    static constexpr int StatusIntervalMs = 100;

    /// The settings file the window's placement lives in ("Regrelay.ini").
    std::string SettingsFile() const;
    /// Takes the placement from the settings file (before the window is first shown).
    void RestorePlacement();
    /// Whether the unit table or the configuration changed since the last Open or Save.
    bool ProjectModified();
    /// The close requests of the system (signals): the close sequence without asking to save.
    void CloseUnasked();

    /// Opens Path without a dialog, as a recent project is opened.
    void OpenRecent(const std::string& Path);

    TUnitGrid* CsvDBGrid() const { return Grid; }
    TUnitGridModel* CsvDB() const { return Model; }
    TConfigFrm* ConfigFrm() const { return ConfigForm; }
    TLogView* LogMemo() const { return LogView; }

signals:
    /// The window has closed.
    void FormClosed();

public slots:
    void OpenMenuClick();
    void CloseMenuClick();
    void SaveMenuClick();
    void NewMenuClick();
    /// Tool bar "Configuration": the configuration dialog, modal.
    void ConfigMenuClick();
    void RunMenuClick();
    void StopMenuClick();
    /// Navigator Insert: a new row, attaching a detached grid.
    void CsvDBNavAddClick();
    /// Navigator Delete: the current row, after the confirmation.
    void CsvDBNavDelClick();
    /// Navigator Post: commits the current edit.
    void CsvDBNavValidClick();

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    void CreateToolBar();
    QWidget* CreateTablePanel();
    void FillMRUMenu();
    /// After a row was posted: Run follows Stop.
    void CsvDBAfterPost();
    /// Commits the open editor and finishes the row's edit, as leaving the row does.
    void FinishGridEdit();
    /// Finishes the edit of the row the cursor has left.
    void CsvDBRowLeft(int CurrentRow);
    void UpdateCommands();
    /// The units running of those configured, the masters on the front, their requests per second.
    void RefreshStatus();
    void RefreshTitle();
    void StorePlacement();
    int ScaledPixels(int Pixels) const;

    TDispatcher Core;
    TRecentList& RecentList;

    TProjectActions ProjectMenus {};
    QAction* ConfigMenu = nullptr;
    QAction* RunMenu = nullptr;
    QAction* StopMenu = nullptr;
    QWidget* TablePanel = nullptr;
    TUnitGrid* Grid = nullptr;
    TUnitGridModel* Model = nullptr;
    TLogView* LogView = nullptr;
    TLogoPanel* Logo = nullptr;
    TConfigFrm* ConfigForm = nullptr;
    std::unique_ptr<TStatusFields> Status;
    TRequestRate RequestRate;
    QTimer StatusTimer;
    /// Run is starting the emulators: every command waits.
    bool Starting = false;
    /// The caption keeps the version until a project command sets the title.
    bool ProjectTitle = false;
    bool Closing = false;
    bool AskOnClose = true;
    // What Open, New, Close or Save left; compared to tell a change.
    struct TStoredProject {
        std::vector<TUnitRow> Rows;
        bool Open = false;
        std::tuple<int32_t, int32_t, bool, int32_t, bool> Settings;
        TComSettings ComSettings;
        bool operator==(const TStoredProject&) const = default;
    };
    TStoredProject Stored;
    TStoredProject CurrentProject();
    void ProjectSettled();
    bool MayDropProject();
    bool SaveProject();
    void OpenPath(const std::string& Path);
};
