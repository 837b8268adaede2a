/*
 * Asks about unsaved changes and tells the caller whether to proceed; an unmodified project is
 * never asked about.
 */
#include "common/qt/SaveChangesPrompt.h"

#include "common/qt/QtText.h"

#include <QApplication>
#include <QMessageBox>

bool ChangesSettled(QWidget* Parent, bool Modified, const std::function<bool()>& Save)
{
    if (!Modified)
        return true;
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(), QTr("Save changes to the project?"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, Parent);
    box.setObjectName("SaveChangesBox");
    box.setDefaultButton(QMessageBox::Yes);
    // Escape and closing the box count as Cancel and so return false.
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Save();
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}
