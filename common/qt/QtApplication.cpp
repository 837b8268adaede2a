/*
 * Creates the application object in two guarded steps. The environment is checked first, and a
 * missing display throws while the caller can still handle it. Then a temporary message handler
 * covers the constructor, where a display that is named but cannot be opened ends the process.
 * Once running, notify passes each event through Guarded.
 */
#include "common/qt/QtApplication.h"

#include "common/qt/ErrorReport.h"

#include "common/base/Translation.h"

#include <QByteArray>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Qt reports a platform it cannot open with a fatal message, which aborts. While the
// application is being created, messages are held back and a fatal one ends the process
// with our own line instead.
std::vector<std::string> HeldMessages;
std::string NoDisplayLine;

void CreationMessageHandler(QtMsgType Type, const QMessageLogContext&, const QString& Message)
{
    if (Type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", NoDisplayLine.c_str());
        // Leaves at once without running destructors or exit handlers, since the application
        // object is only half built.
        std::_Exit(1);
    }
    HeldMessages.push_back(Message.toStdString());
}

} // namespace

TQtApplication::TQtApplication(int& Argc, char** Argv)
    : QApplication(Argc, Argv)
{
}

bool TQtApplication::notify(QObject* Receiver, QEvent* Event)
{
    // Stays false when the handler threw, so Qt sees the event as not handled.
    bool result = false;
    Guarded([&] { result = QApplication::notify(Receiver, Event); });
    return result;
}

std::unique_ptr<TQtApplication> CreateQtApplication(int& Argc, char** Argv)
{
    const std::string program = std::filesystem::path(Argc > 0 ? Argv[0] : "").filename().string();
    const std::string line = Tr("no display could be opened for the windows; --headless runs without one");
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // With another platform named, such as offscreen, the display variables do not matter and the
    // check is skipped.
    const bool needsDisplay = platform.isEmpty() || platform.startsWith("xcb") || platform.startsWith("wayland");
    if (needsDisplay && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        throw ENoDisplay(line);
    // Filled before the handler is installed, because the handler can only read it from this
    // global.
    NoDisplayLine = program + ": " + line;
    const QtMessageHandler previous = qInstallMessageHandler(CreationMessageHandler);
    // QApplication keeps the reference to Argc and the argument array, so both must outlive the
    // returned object.
    auto application = std::make_unique<TQtApplication>(Argc, Argv);
    qInstallMessageHandler(previous);
    for (const auto& message : HeldMessages)
        std::fprintf(stderr, "%s\n", message.c_str());
    HeldMessages.clear();
    // Must follow the constructor, which on Unix sets the locale from the environment and would
    // undo an earlier call.
    std::setlocale(LC_NUMERIC, "C");
    return application;
}
