#pragma once
// Acting on a modal dialog that the code under test opens with exec(): the action runs
// from the nested event loop once a dialog of the expected kind is the active modal one.
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

/// Runs Act on the next modal dialog of type TDialog to be shown (waiting up to 5 s);
/// a dialog that does not appear fails the test.
template <class TDialog> void WhenModalShown(std::function<void(TDialog&)> Act)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto* poll = new QTimer(qApp);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        auto* dialog = qobject_cast<TDialog*>(QApplication::activeModalWidget());
        const bool shown = dialog && dialog->isVisible();
        if (!shown && std::chrono::steady_clock::now() < deadline)
            return;
        // Stopped first: Act may run nested event loops of its own.
        poll->stop();
        poll->deleteLater();
        if (shown) {
            Act(*dialog);
            return;
        }
        ADD_FAILURE() << "no modal " << TDialog::staticMetaObject.className() << " was shown";
        if (QWidget* other = QApplication::activeModalWidget())
            other->close();
    });
    poll->start();
}

/// Accepts a file dialog with Path typed into its name field, as a user does. Not
/// selectFile(): that leaves the field as it is once it has the focus, and the dialog
/// then takes its folder for the choice and stays open. A dialog that stays open anyway
/// fails the test and is closed, so the step waiting on it goes on.
inline void AcceptFile(QWidget& Modal, const std::string& Path)
{
    auto* dialog = qobject_cast<QFileDialog*>(&Modal);
    auto* name = dialog ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
    if (name) {
        name->setText(QString::fromStdString(Path));
        static_cast<QDialog*>(dialog)->accept(); // what the Save or Open button does
    }
    if (Modal.isVisible()) {
        ADD_FAILURE() << Modal.metaObject()->className() << " did not take " << Path;
        Modal.close();
    }
}
