#include "emulator/gui/WindowedEmulator.h"

#include "common/base/Translation.h"
#include "common/headless/SignalWaiter.h"
#include "common/qt/ErrorReport.h"
#include "common/qt/HelpFile.h"
#include "common/qt/ProgramImages.h"
#include "common/qt/QtApplication.h"
#include "common/qt/QtMainThread.h"
#include "emulator/control/EmulatorControl.h"
#include "emulator/gui/MainFrm.h"

#include <cstdio>
#include <exception>

int RunWindowed(int& Argc, char** Argv, const TCommandLine& Options)
{
    auto application = CreateQtApplication(Argc, Argv);
    application->setApplicationName("Regsim");
    // Windows without a parent of ours (the error report) show the desktop entry's icon too.
    application->setDesktopFileName("regsim");
    application->setWindowIcon(ImageIcon("regsim"));
    application->setQuitOnLastWindowClosed(false);
    return RunMainFrm(Options);
}

int RunMainFrm(const TCommandLine& Options)
{
    TQtMainThread mainThread;
    mainThread.OnError = ShowErrorReport;
    const THelpKey help(Tr("ENG"));
    TRecentList recentList("Regsim");
    TMainFrm mainFrm(mainThread, recentList, QUrl::fromLocalFile(QString::fromStdString(help.Candidates().back())));
    QObject::connect(&mainFrm, &TMainFrm::FormClosed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    // Ends after the main thread's Shutdown and before the window that owns the emulator.
    std::unique_ptr<TEmulatorControl> control;
    try {
        mainFrm.ApplyCommandLine(Options);
        control = StartEmulatorControl(mainFrm.Emulator(), Options.Control);
    } catch (const std::exception& e) {
        // The dispatcher sees the exit code; a person sees the message.
        std::fprintf(stderr, "regsim: %s\n", e.what());
        ShowErrorReport(e.what());
        return 1;
    }
    mainFrm.RestorePlacement();
    if (Options.Minimized)
        mainFrm.showMinimized();
    else
        mainFrm.show();
    const TSignalWaiter closeSignals(mainThread, [&mainFrm](int) { mainFrm.CloseUnasked(); });
    const int code = QCoreApplication::exec();
    mainThread.Shutdown();
    return code;
}
