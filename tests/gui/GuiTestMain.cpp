// The window tests share one application on the offscreen platform; the close signals
// are blocked before any thread starts, as in the program.
#include "common/headless/SignalWaiter.h"
#include "common/qt/QtApplication.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    BlockCloseSignals();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    auto application = CreateQtApplication(argc, argv);
    return RUN_ALL_TESTS();
}
