/*
 * Reports exceptions as a modal box and a false result. The box runs its own event loop, so
 * Guarded returns only after the user closes it.
 */
#include "common/qt/ErrorReport.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>

void ShowErrorReport(const std::string& Message)
{
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), QString::fromStdString(Message),
        QMessageBox::Ok, QApplication::activeWindow());
    box.setObjectName("ErrorReport");
    box.exec();
}

bool Guarded(const std::function<void()>& Work)
{
    try {
        Work();
        return true;
    } catch (const std::exception& e) {
        ShowErrorReport(e.what());
    } catch (...) {
        ShowErrorReport("Unknown error");
    }
    return false;
}
