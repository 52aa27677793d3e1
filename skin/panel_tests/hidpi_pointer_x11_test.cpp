// The title strip's bars and the hand cursor at a device pixel ratio of 2
// (QT_SCALE_FACTOR=2), on a real X server with a window manager ($DISPLAY):
// the pointer is put on a spot by xdotool in the server's device pixels and
// left there, until the server itself has been asked where it rests.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QWidget>

#include "app/main_loop.h"
#include "app/player_state.h"
#include "platform/x11.h"
#include "platform/toolkit.h"
#include "platform/widgets.h"
#include "skin/front_panel.h"
#include "skin/front_panel_layout.h"
#include "skin/panel_tests/canvases_on_server.h"
#include "skin/panel_tests/panel_test_support.h"
#include "tests/lib/server_geometry.h"
#include "tests/lib/window_manager.h"

namespace {

constexpr int kScale = 2;

bool isMainWindowAtCorner()
{
    const std::optional<PixelRect> client = windowClientOnScreen(Window::MainWindow);
    return client && client->x == 0 && client->y == 0;
}

// The image a control of MainWindow shows (the three title controls overlap, so
// it is asked of the control rather than read off the screen).
const QImage *imageShownBy(Control control)
{
    const PixelRect place = controlGeometry(control);
    const QRect rect(place.x, place.y, place.width, place.height);
    for (auto *widget : playerWindow(Window::MainWindow)->findChildren<ImageControlWidget *>())
        if (widget->geometry() == rect)
            return widget->image();
    ADD_FAILURE() << "no control at " << place.x << "," << place.y;
    return nullptr;
}

class HiDpiPointerOnX11 : public testing::Test {
protected:
    void SetUp() override
    {
        if (!playerOnX11())
            GTEST_SKIP() << "needs an X server with a window manager on $DISPLAY";
        ASSERT_EQ(playerWindow(Window::MainWindow)->devicePixelRatio(), kScale) << "run with QT_SCALE_FACTOR=2";
        resetFrontPanel();
        OnPowerClick();
        // At the screen's corner: there, a position read in device pixels as if it were
        // logical lands at twice the distance from the window's corner.
        moveWindow(Window::MainWindow, 0, 0);
        ASSERT_TRUE(runPassesUntil(isMainWindowAtCorner, 5000ms));
        qApp->installEventFilter(&arrivals);
    }
    void TearDown() override
    {
        qApp->removeEventFilter(&arrivals);
        if (playerCreated)
            resetFrontPanel();
    }

    // Puts the pointer on a logical point of MainWindow and runs the loop until the X
    // server has twice answered where the pointer now rests.
    void restPointerAt(QPoint logical)
    {
        const QPoint device = logical * kScale;
        const int arrivalsBefore = arrivals.count;
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"),
                      {"mousemove", QString::number(device.x()), QString::number(device.y())});
        ASSERT_TRUE(xdotool.waitForFinished(10000));
        ASSERT_EQ(xdotool.exitCode(), 0);
        ASSERT_TRUE(runPassesUntil([&] { return arrivals.count != arrivalsBefore; }, 5000ms))
            << "the player never heard of the move";
        const int answersBefore = pointerAnswersTaken();
        ASSERT_TRUE(runPassesUntil([&] { return pointerAnswersTaken() >= answersBefore + 2; }, 5000ms))
            << "the X server was not asked where the pointer rests";
        // One more pass, a display tick, judged from that answer.
        runLoopPass();
    }

    test_kit::PointerArrivalCount arrivals;
};

TEST_F(HiDpiPointerOnX11, TitleBarsAndTheHandFollowThePointerAtRest)
{
    struct Case {
        const char *what;
        QPoint logical;
        Control lit; // None: no bar lit, and the arrow
    };
    const Case cases[] = {
        {"power bar", {340, 3}, Control::PowerButton},
        {"minimise bar, top-left pixel", {354, 1}, Control::MinimizeButton},
        {"close bar, bottom-right pixel", {386, 6}, Control::CloseButton},
        {"just right of the power bar", {349, 6}, Control::None},
        {"title strip at half the power bar's place", {170, 2}, Control::None},
        {"title strip at half the close bar's place", {187, 3}, Control::None},
        {"background", {250, 185}, Control::None},
        {"power bar again", {348, 6}, Control::PowerButton},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        restPointerAt(test.logical);
        EXPECT_EQ(uiEvent.mouseX, test.logical.x());
        EXPECT_EQ(uiEvent.mouseY, test.logical.y());
        for (const HotZone &zone : kTitleButtonHotZones) {
            EXPECT_EQ(imageShownBy(zone.control),
                      zone.control == test.lit ? imageOf(SkinImage::TitleButtonGlow) : nullptr)
                << "bar of control " << static_cast<int>(zone.control);
        }
        const bool handShown = playerWindow(Window::MainWindow)->cursor().shape() == Qt::PointingHandCursor;
        EXPECT_EQ(handShown, test.lit != Control::None);
    }
}

// Counts the places other than `home` that a window is reported at.
struct AwayMoves : QObject {
    QWidget *window = nullptr;
    QPoint home;
    int count = 0;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        count += watched == window && event->type() == QEvent::Move && window->pos() != home;
        return false;
    }
};

// At this ratio the drawer grows past the screen's foot from the screen's corner, and
// openbox pushes a window that grows past the edge back on screen: the drawer must not
// be seen jumping up and back while it slides.
TEST_F(HiDpiPointerOnX11, TheDrawerHoldsItsPlaceWhileItSlidesPastTheScreensFoot)
{
    AwayMoves away;
    away.window = playerWindow(Window::PlaylistWindow);
    away.home = QPoint(0, kPanelDockOffset);
    away.window->installEventFilter(&away);
    OnOpenClick();
    EXPECT_TRUE(runPassesUntil(drawerOpenOnServer, 5000ms)) << describeDrawer();
    away.window->removeEventFilter(&away);
    // Pushed at most now and then, where a busy window manager takes a resize on its own.
    EXPECT_LE(away.count, 2) << "pushed away in " << away.count << " of the slide's steps";
}

// At the screen's corner the open drawer reaches below the screen's foot at this ratio,
// and openbox puts a window that grows past the edge back on screen. Held still during
// the slide, it answers all of the slide's steps after it: the drawer must still end
// docked, not over MainWindow.
TEST_F(HiDpiPointerOnX11, TheDrawerEndsDockedWhenTheWindowManagerAnswersTheSlideLate)
{
    const pid_t manager = windowManagerPid();
    if (!manager)
        GTEST_SKIP() << "needs openbox on $DISPLAY, to hold it still";
    {
        const WindowManagerPause pause(manager, 3000ms);
        OnOpenClick();
    }
    // The player must learn of the last place too, from the window manager's answer.
    EXPECT_TRUE(runPassesUntil(drawerOpenOnServer, 5000ms)) << describeDrawer();
}

TEST_F(HiDpiPointerOnX11, TheServerShowsEveryCanvasAsSoonAsTheTickHasPaintedIt)
{
    expectServerShowsEachTicksCanvases();
}

} // namespace
