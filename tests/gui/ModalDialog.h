#pragma once
// Acting on a modal dialog that the code under test opens with exec(): the action runs
// from the nested event loop once a dialog of the expected kind is the active modal one.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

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
