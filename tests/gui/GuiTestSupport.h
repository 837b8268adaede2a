#pragma once
// A main window over a fresh core, shown on the offscreen platform, and the small steps
// the window tests take with it: open an in-place editor, type, answer a modal dialog.
#include "ModalDialog.h"

#include "common/qt/QtMainThread.h"
#include "emulator/gui/MainFrm.h"
#include "support/TempFolder.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>

/// Calls Answer with the next modal dialog that opens (once), from a timer, so that the
/// step that opens it may block in its own loop meanwhile. Keep the result: the watch
/// ends with it.
[[nodiscard]] inline std::unique_ptr<QTimer> OnNextModal(std::function<void(QWidget*)> Answer)
{
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(10);
    QObject::connect(timer.get(), &QTimer::timeout, [timer = timer.get(), Answer = std::move(Answer)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        timer->stop();
        Answer(modal);
    });
    timer->start();
    return timer;
}

/// Answers the next input box with Text (or cancels it when Text is null).
[[nodiscard]] inline std::unique_ptr<QTimer> AnswerInputBox(
    const char* Text, QString* Caption = nullptr, QString* Prompt = nullptr)
{
    return OnNextModal([=](QWidget* modal) {
        auto* box = qobject_cast<QInputDialog*>(modal);
        ASSERT_NE(box, nullptr);
        if (Caption)
            *Caption = box->windowTitle();
        if (Prompt)
            *Prompt = box->labelText();
        if (!Text) {
            box->reject();
            return;
        }
        box->setTextValue(Text);
        box->accept();
    });
}

/// Runs Work on a thread of its own while the event loop keeps running, as a master
/// beside the window does; returns what it returned.
template <class TWork> auto OffThread(TWork Work)
{
    auto result = std::async(std::launch::async, Work);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
    return result.get();
}

/// Copies the example project "plant" (its four files) into Folder.
inline void CopyExample(const TTempFolder& Folder)
{
    for (const char* ext : { ".RSIM", ".RSIM-R", ".RSIM-B", ".RSIM-S" })
        std::filesystem::copy_file(
            std::string(REGSIM_SOURCE_DIR "/examples/plant") + ext, Folder / ("plant" + std::string(ext)));
}

class TMainFrmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Recent = std::make_unique<TRecentList>("Regsim", Folder.Path());
        Frm = std::make_unique<TMainFrm>(MainThread, *Recent, QUrl());
        Frm->Emulator().Settings.TcpIpPort = 0;
        Frm->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Frm.get()));
    }

    void TearDown() override
    {
        Frm->CloseUnasked();
        Frm.reset();
    }

    TSlaveMemory& Memory() { return Frm->Emulator().Memory; }

    /// Starts a new project through the tool bar.
    void NewProject()
    {
        Frm->findChild<QAction*>("NewMenu")->trigger();
        ASSERT_TRUE(Frm->RegistersWordSGrid()->isEnabled());
    }

    /// Every column of the register table on, through its header's menu.
    void ShowEveryColumn()
    {
        for (QAction* action : Frm->findChild<QMenu*>("RegisterViewsMenu")->actions())
            if (action->isCheckable() && !action->isChecked())
                action->trigger();
    }

    /// What the view shows in a cell (1-based row).
    static QString Shown(QTableView* Grid, int Row, int Col)
    {
        return Grid->model()->index(Row - 1, Col).data().toString();
    }

    /// Opens the in-place editor on a cell (1-based row) and returns it.
    static QLineEdit* OpenEditor(QTableView* Grid, int Row, int Col)
    {
        const QModelIndex index = Grid->model()->index(Row - 1, Col);
        Grid->setFocus();
        Grid->setCurrentIndex(index);
        Grid->edit(index);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        EXPECT_NE(editor, nullptr) << "no editor opened";
        return editor;
    }

    /// Moves the focus away from the editor to another cell of the same table.
    static void LeaveCell(QTableView* Grid, int Row, int Col)
    {
        Grid->setCurrentIndex(Grid->model()->index(Row - 1, Col));
        Grid->setFocus();
        QApplication::processEvents();
    }

    TTempFolder Folder;
    TQtMainThread MainThread;
    std::unique_ptr<TRecentList> Recent;
    std::unique_ptr<TMainFrm> Frm;
};
