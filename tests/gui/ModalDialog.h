#pragma once
// Acting on a modal dialog that the code under test opens with exec(): the action runs
// from the nested event loop once a dialog of the expected kind is the active modal one.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

/// Runs Act on the next modal dialog of type TDialog to be shown (waiting up to 5 s);
/// a dialog that does not appear fails the test.
template <class TDialog> void WhenModalShown(std::function<void(TDialog&)> Act)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [=] {
        if (auto* dialog = qobject_cast<TDialog*>(QApplication::activeModalWidget()); dialog && dialog->isVisible()) {
            Act(*dialog);
            return;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "no modal " << TDialog::staticMetaObject.className() << " was shown";
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        QTimer::singleShot(10, *poll);
    };
    QTimer::singleShot(0, *poll);
}
