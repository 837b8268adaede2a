#pragma once
// The emulator's main window: a thin front over TEmulator that keeps the operation names
// of the emulator's commands and forwards to the core.
#include "emulator/core/Emulator.h"

#include <QMainWindow>

class TMainFrm : public QMainWindow {
    Q_OBJECT
public:
    /// Creates the window over the core objects (FormCreate).
    TMainFrm(TMainThread& MainThread, TRecentList& RecentList, QWidget* Parent = nullptr);
    ~TMainFrm() override;

    /// The core the window forwards to.
    TEmulator& Emulator() { return Core; }

public slots:
    /// Tool bar "Config": the configuration dialog.
    void ConfigMenuClick();
    /// Tool bar "Script": the script window.
    void ScriptMenuClick();

private:
    TEmulator Core;
};
