#include "emulator/gui/MainFrm.h"

TMainFrm::TMainFrm(TMainThread& MainThread, TRecentList& RecentList, QWidget* Parent)
    : QMainWindow(Parent)
    , Core(MainThread, RecentList)
{
    setObjectName("MainFrm");
    setWindowTitle(QString::fromStdString(Core.Caption()));
}

TMainFrm::~TMainFrm() = default;

void TMainFrm::ConfigMenuClick() { }

void TMainFrm::ScriptMenuClick() { }
