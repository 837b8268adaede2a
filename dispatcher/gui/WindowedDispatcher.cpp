/*
 * Runs the windowed program from creating the application to leaving its event loop. The main
 * thread object is created before the window and the control after it, so destruction in reverse
 * order ends the control first and the main thread object last.
 */
#include "dispatcher/gui/WindowedDispatcher.h"

#include "common/base/Paths.h"
#include "common/base/Translation.h"
#include "common/files/RecentList.h"
#include "common/headless/SignalWaiter.h"
#include "common/qt/ErrorReport.h"
#include "common/qt/HelpFile.h"
#include "common/qt/ProgramImages.h"
#include "common/qt/QtApplication.h"
#include "common/qt/QtMainThread.h"
#include "dispatcher/control/RelayControl.h"
#include "dispatcher/gui/MainFrm.h"

int RunWindowed(int& Argc, char** Argv, const TRelayCommandLine& CommandLine)
{
    auto application = CreateQtApplication(Argc, Argv);
    application->setApplicationName("Regrelay");
    // Windows without a parent of ours (the error report) show the desktop entry's icon too.
    application->setDesktopFileName("regrelay");
    application->setWindowIcon(ImageIcon("regrelay"));
    // The loop ends through FormClosed instead, which the window emits once its close is accepted.
    application->setQuitOnLastWindowClosed(false);
    TQtMainThread mainThread;
    mainThread.OnError = ShowErrorReport;
    // Both programs share the emulator's manual.
    const THelpKey help(HelpFileCandidates(ExecutableDir(), "regsim", Tr("ENG")));
    TRecentList recentList("Regrelay");
    TMainFrm mainFrm(mainThread, recentList, QUrl::fromLocalFile(QString::fromStdString(help.Candidates().back())));
    // Queued, so that quit runs after closeEvent has returned.
    QObject::connect(&mainFrm, &TMainFrm::FormClosed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    ApplyCaptureOptions(CommandLine, mainFrm.Dispatcher().Settings.Capture);
    // Ends after the main thread's Shutdown and before the window that owns the dispatcher.
    const std::unique_ptr<TRelayControl> control = StartRelayControl(mainFrm.Dispatcher(), CommandLine.Control);
    mainFrm.RestorePlacement();
    mainFrm.show();
    if (!CommandLine.Project.empty())
        mainFrm.OpenRecent(CommandLine.Project);
    // Applied after the project is opened, so that options from the command line have the last
    // word over settings it loaded.
    ApplyProjectOptions(CommandLine, mainFrm.Dispatcher().Settings);
    // A signal takes the window's usual close path, without the question about saving.
    const TSignalWaiter closeSignals(mainThread, [&mainFrm](int) { mainFrm.CloseUnasked(); });
    const int code = QCoreApplication::exec();
    mainThread.Shutdown();
    return code;
}
