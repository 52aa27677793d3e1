// Both ways out end the process with exit code 0 from inside the main loop.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <vector>

#include "app/main_loop.h"
#include "app/tests/spine_test_support.h"
#include "platform/toolkit.h"

namespace {

class SpineExit : public testing::Test {
protected:
    // The windows are made and shown before every test, so each exit check starts with both
    // windows open.
    void SetUp() override
    {
        ASSERT_TRUE(toolkitStarted);
        createPlayerWindowsOnce();
        showBothWindowsOpen();
    }
};

// Queues a close request and then enters the main loop, which must end the process; EXPECT_EXIT
// runs it in a child process.
[[noreturn]] void closeRequestThenLoop(Window window)
{
    QCloseEvent close;
    QCoreApplication::sendEvent(playerQtWindow(window), &close);
    runMainLoop();
}

TEST_F(SpineExit, CloseRequestForMainWindowExitsWithZero)
{
    EXPECT_EXIT(closeRequestThenLoop(Window::MainWindow), testing::ExitedWithCode(0), "");
}

TEST_F(SpineExit, CloseRequestForPlaylistWindowExitsWithZero)
{
    EXPECT_EXIT(closeRequestThenLoop(Window::PlaylistWindow), testing::ExitedWithCode(0), "");
}

[[noreturn]] void clickThenLoop(Qt::MouseButton button)
{
    // (385, 8) must lie on CloseButton; both the left and the right button must end the process
    // with 0.
    QTest::mouseClick(playerQtWindow(Window::MainWindow), button, {}, QPoint(385, 8));
    runMainLoop();
}

TEST_F(SpineExit, CloseButtonExitsOnAnyClick)
{
    EXPECT_EXIT(clickThenLoop(Qt::LeftButton), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(clickThenLoop(Qt::RightButton), testing::ExitedWithCode(0), "");
}

TEST_F(SpineExit, PassesForOtherEventsReturn)
{
    QTest::mouseClick(playerQtWindow(Window::MainWindow), Qt::LeftButton, {}, QPoint(250, 185));
    QTest::mouseClick(playerQtWindow(Window::MainWindow), Qt::LeftButton, {}, QPoint(92, 109));
    std::vector<EventKind> kinds;
    // Runs passes until the first ControlEvent, capped at 40 so that a missing event fails rather
    // than hangs. Each pass that returns shows that other events do not end the loop.
    while (kinds.size() < 40 && (kinds.empty() || kinds.back() != EventKind::ControlEvent)) {
        runLoopPass();
        kinds.push_back(uiEvent.kind);
    }
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), EventKind::LeftPress), kinds.end());
    // uiEvent still holds the last pass's event, the click on the FM label.
    EXPECT_EQ(uiEvent.control, Control::LabelFm);
}

} // namespace
