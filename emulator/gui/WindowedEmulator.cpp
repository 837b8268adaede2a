#include "emulator/gui/WindowedEmulator.h"

#include "common/qt/ErrorReport.h"
#include "common/qt/QtApplication.h"
#include "common/qt/QtMainThread.h"
#include "emulator/gui/MainFrm.h"

int RunWindowed(int& Argc, char** Argv, const TCommandLine&)
{
    auto application = CreateQtApplication(Argc, Argv);
    TQtMainThread mainThread;
    mainThread.OnError = ShowErrorReport;
    TRecentList recentList("Regsim");
    TMainFrm mainFrm(mainThread, recentList);
    mainFrm.show();
    const int code = application->exec();
    mainThread.Shutdown();
    return code;
}
