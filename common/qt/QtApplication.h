#pragma once
// The Qt application object of a windowed program.
#include <QApplication>

#include <memory>
#include <stdexcept>

/// No display could be opened for the windows.
class ENoDisplay : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// An application whose event delivery ends every exception in the general error report.
class TQtApplication : public QApplication {
public:
    TQtApplication(int& Argc, char** Argv);
    bool notify(QObject* Receiver, QEvent* Event) override;
};

/// Creates the application for argv. Throws ENoDisplay when no display is named; a
/// display that cannot be opened ends the process with exit code 1 and the same one line
/// ("<program>: ...") instead of Qt's abort and complaints. Numbers
/// stay written with "." whatever locale Qt sets up.
std::unique_ptr<TQtApplication> CreateQtApplication(int& Argc, char** Argv);
