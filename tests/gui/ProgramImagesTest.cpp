// The emulator window's own images: the tool bar's, the Run/Stop toggle's, the window's
// icon and the logo panel's.
#include "GuiTestSupport.h"
#include "ProgramImageChecks.h"

#include "common/qt/LogoPanel.h"

#include <QToolBar>

#include <set>

TEST_F(TMainFrmTest, EveryToolBarCommandShowsAnImageOfItsOwn)
{
    std::set<QString> images;
    for (QAction* action : Frm->findChild<QToolBar*>("ToolBar")->actions()) {
        if (action->isSeparator())
            continue;
        const QString image = ImageShownBy(action->icon());
        EXPECT_NE(image, "") << action->objectName().toStdString();
        EXPECT_TRUE(images.insert(image).second) << image.toStdString() << " twice";
    }
    EXPECT_EQ(images.size(), 9U);
}

TEST_F(TMainFrmTest, RunStopShowsStopWhileRunningAndRunOtherwise)
{
    auto* connect = Frm->findChild<QAction*>("ConnectMenu");
    EXPECT_EQ(ImageShownBy(connect->icon()), "regsim-run.svg");
    NewProject();
    connect->trigger();
    ASSERT_TRUE(Frm->Emulator().Running());
    EXPECT_EQ(ImageShownBy(connect->icon()), "regsim-stop.svg");
    connect->trigger();
    EXPECT_EQ(ImageShownBy(connect->icon()), "regsim-run.svg");
}

TEST_F(TMainFrmTest, WindowAndLogoShowTheProgramsIcon)
{
    EXPECT_EQ(ImageShownBy(Frm->windowIcon()), "regsim.svg");
    auto* logo = Frm->findChild<TLogoPanel*>("Logo");
    ASSERT_NE(logo, nullptr);
    // The icon's tile and its orange register, on the black panel.
    EXPECT_GT(PixelsOf(*logo, QColor(0x1f4e79)), 100);
    EXPECT_GT(PixelsOf(*logo, QColor(0xf2a33a)), 5);
    EXPECT_EQ(logo->accessibleName(), "Regsim");
}
