// The front panel on a real X server with a window manager ($DISPLAY): the
// pointer is driven by xdotool while the main loop runs, so presses, moves
// and the manager's interactive move all take their real paths.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QWidget>

#include "app/main_loop.h"
#include "app/player_state.h"
#include "platform/toolkit.h"
#include "skin/front_panel.h"
#include "skin/front_panel_layout.h"
#include "skin/panel_tests/canvases_on_server.h"
#include "skin/panel_tests/panel_test_support.h"
#include "tests/lib/server_geometry.h"

namespace {

// Runs a shell script of xdotool commands while the main loop keeps running,
// calling `afterPass` after every pass.
void runScriptWhileLooping(const QString &script, const std::function<void()> &afterPass = {})
{
    // The script runs in sh -c so that several xdotool commands and sleeps can be chained with
    // ';'.
    QProcess process;
    process.start(QStringLiteral("sh"), {"-c", script});
    // ASSERT in a void helper only leaves the helper, so the calling test goes on and reports its
    // own failures.
    ASSERT_TRUE(process.waitForStarted(5000));
    // The loop keeps running while xdotool acts, so its input takes the program's real path.
    // afterPass sees the state after every pass, not only at the end.
    runPassesUntil(
        [&] {
            if (afterPass)
                afterPass();
            return process.state() == QProcess::NotRunning;
        },
        20000ms);
    EXPECT_EQ(process.state(), QProcess::NotRunning);
    // 150 ms more lets events from the script's last command arrive and be handled before the
    // caller checks.
    runPassesFor(150ms);
}

QString pointerAt(Window window, QPoint point)
{
    const PixelRect client = windowGeometry(window);
    // Client-area coordinates plus the window's position on screen give the absolute point xdotool
    // needs.
    return QStringLiteral("xdotool mousemove %1 %2; sleep 0.1;").arg(client.x + point.x()).arg(client.y + point.y());
}

// Press at `from` in the window, move in small steps by (dx, dy), release.
QString dragScript(Window window, QPoint from, int dx, int dy)
{
    // The press comes before any move, so the window sees a drag and not a hover.
    QString script = pointerAt(window, from) + QStringLiteral("xdotool mousedown 1; sleep 0.2;");
    for (int step = 1; step <= 10; ++step)
        script += QStringLiteral("xdotool mousemove_relative -- %1 %2; sleep 0.05;").arg(dx / 10).arg(dy / 10);
    return script + QStringLiteral("sleep 0.2; xdotool mouseup 1; sleep 0.2;");
}

// Runs the loop until the X server shows the drawer, which a loaded machine
// may take a while to do after it is opened.
void waitForDrawerOnServer()
{
    EXPECT_TRUE(runPassesUntil([] { return viewableOnServer(Window::PlaylistWindow); }, 5000ms))
        << "the drawer never showed on the X server";
}

// Where the server shows the drawer once it has reopened, waiting a while for it
// to stand at (x, y): the window manager may show a window a moment before it has placed it.
ServerGeometry reopenedDrawerAt(int x, int y)
{
    // The place is read again on every pass, and the last reading is returned even when it never
    // reaches (x, y), so the caller's checks report where the drawer really stood.
    waitForDrawerOnServer();
    ServerGeometry reopened{};
    runPassesUntil(
        [&] {
            reopened = serverGeometry(Window::PlaylistWindow);
            return reopened.x == x && reopened.y == y;
        },
        3000ms);
    return reopened;
}

void expectDocked()
{
    // Both windows are read from the server, not Qt, so docking is checked where it is shown: same
    // x, and kPanelDockOffset lower.
    const ServerGeometry main = serverGeometry(Window::MainWindow);
    const ServerGeometry panel = serverGeometry(Window::PlaylistWindow);
    EXPECT_EQ(panel.x, main.x);
    EXPECT_EQ(panel.y, main.y + kPanelDockOffset);
}

class FrontPanelOnX11 : public testing::Test {
protected:
    void SetUp() override
    {
        if (!playerOnX11())
            GTEST_SKIP() << "needs an X server with a window manager on $DISPLAY";
        resetFrontPanel();
        // Every test starts powered on, with 200 ms of passes so that the windows settle on the
        // server first.
        OnPowerClick();
        runPassesFor(200ms);
    }
    void TearDown() override
    {
        // The reset runs only when the player exists, and it leaves no moved, minimised or open
        // window for the next test.
        if (playerCreated)
            resetFrontPanel();
    }
};

TEST_F(FrontPanelOnX11, DraggingMainWindowCarriesTheDrawerAtEveryMove)
{
    OnOpenClick();
    const ServerGeometry before = serverGeometry(Window::MainWindow);
    int undockedPasses = 0, movedPasses = 0;
    // The press is on bare background, so the drag moves MainWindow.
    runScriptWhileLooping(dragScript(Window::MainWindow, QPoint(250, 185), -200, -150), [&] {
        const PixelRect main = windowGeometry(Window::MainWindow);
        const PixelRect panel = windowGeometry(Window::PlaylistWindow);
        movedPasses += main.x != before.x;
        // Docking is checked on every pass, not only at the end, so a drawer that lagged behind on
        // any move counts.
        undockedPasses += panel.x != main.x || panel.y != main.y + kPanelDockOffset;
    });
    const ServerGeometry after = serverGeometry(Window::MainWindow);
    EXPECT_EQ(after.x, before.x - 200);
    EXPECT_EQ(after.y, before.y - 150);
    // movedPasses > 0 proves the dock check ran while MainWindow was actually moving.
    EXPECT_GT(movedPasses, 0);
    EXPECT_EQ(undockedPasses, 0);
    expectDocked();
    EXPECT_EQ(serverGeometry(Window::PlaylistWindow).height, kPanelOpenHeight);
}

TEST_F(FrontPanelOnX11, TheDrawerDragsAloneAndJumpsBackAtMainWindowsNextMove)
{
    OnOpenClick();
    waitForDrawerOnServer();
    SCOPED_TRACE("reopened after the power-off retraction, where it was");
    expectDocked();
    const ServerGeometry mainBefore = serverGeometry(Window::MainWindow);
    const ServerGeometry panelBefore = serverGeometry(Window::PlaylistWindow);
    // 201, 97 is on the list header, so this press drags the drawer alone.
    runScriptWhileLooping(dragScript(Window::PlaylistWindow, QPoint(201, 97), 150, -60));
    const ServerGeometry panelAfter = serverGeometry(Window::PlaylistWindow);
    EXPECT_EQ(panelAfter.x, panelBefore.x + 150);
    EXPECT_EQ(panelAfter.y, panelBefore.y - 60);
    const ServerGeometry mainAfter = serverGeometry(Window::MainWindow);
    EXPECT_EQ(mainAfter.x, mainBefore.x);
    EXPECT_EQ(mainAfter.y, mainBefore.y);

    runScriptWhileLooping(dragScript(Window::PlaylistWindow, QPoint(100, 200), -50, 0));
    // The list drag of -50 follows the header drag of +150, leaving the drawer 100 right of where
    // it started.
    EXPECT_EQ(serverGeometry(Window::PlaylistWindow).x, panelBefore.x + 100) << "a press in the list drags too";

    // Two clicks close and then reopen the drawer.
    OnOpenClick();
    OnOpenClick();
    const ServerGeometry reopened = reopenedDrawerAt(panelBefore.x + 100, panelBefore.y - 60);
    EXPECT_EQ(reopened.x, panelBefore.x + 100) << "closed and reopened where it was dragged";
    EXPECT_EQ(reopened.y, panelBefore.y - 60);

    // A press at MainWindow's left edge, clear of the drawer that now overlaps it.
    runScriptWhileLooping(dragScript(Window::MainWindow, QPoint(5, 150), 40, 20));
    SCOPED_TRACE("MainWindow moved");
    // The drawer follows on MainWindow's last move, which the server may report after the drag.
    runPassesUntil(
        [] {
            const ServerGeometry main = serverGeometry(Window::MainWindow);
            const ServerGeometry panel = serverGeometry(Window::PlaylistWindow);
            return panel.x == main.x && panel.y == main.y + kPanelDockOffset;
        },
        3000ms);
    expectDocked();
}

// While the drawer is closed the server may report it elsewhere (the window
// manager releasing it, here another client moving it): it reopens where it was.
TEST_F(FrontPanelOnX11, AClosedDrawerReopensWhereItWasWhateverTheServerSaidMeanwhile)
{
    OnOpenClick();
    waitForDrawerOnServer();
    const ServerGeometry place = serverGeometry(Window::PlaylistWindow);
    OnOpenClick();
    EXPECT_TRUE(runPassesUntil([] { return !viewableOnServer(Window::PlaylistWindow); }, 5000ms));
    // Another client moves the closed drawer to 0, 0 on the server, which the reopening must
    // ignore.
    runScriptWhileLooping(QStringLiteral("xdotool windowmove %1 0 0; sleep 0.3;").arg(windowId(Window::PlaylistWindow)));
    OnOpenClick();
    const ServerGeometry reopened = reopenedDrawerAt(place.x, place.y);
    EXPECT_EQ(reopened.x, place.x);
    EXPECT_EQ(reopened.y, place.y);
}

TEST_F(FrontPanelOnX11, MinimisingTakesTheDrawerAlongAndRestoringDocksIt)
{
    OnMinimizeClick();
    runPassesFor(300ms);
    // With the drawer closed, activating MainWindow restores it.
    runScriptWhileLooping(QStringLiteral("xdotool windowactivate %1; sleep 0.3;").arg(windowId(Window::MainWindow)));
    EXPECT_FALSE(viewableOnServer(Window::PlaylistWindow)) << "a closed drawer stays closed";

    OnOpenClick();
    // 360, 4 lies in MinimizeButton's rectangle, so the real click minimises MainWindow with the
    // drawer open.
    runScriptWhileLooping(pointerAt(Window::MainWindow, QPoint(360, 4)) +
                          QStringLiteral("xdotool click 1; sleep 0.4;"));
    EXPECT_TRUE(playerWindow(Window::MainWindow)->isMinimized());
    EXPECT_FALSE(viewableOnServer(Window::MainWindow));
    EXPECT_FALSE(viewableOnServer(Window::PlaylistWindow)) << "the drawer must not stay on screen alone";

    runScriptWhileLooping(QStringLiteral("xdotool windowactivate %1; sleep 0.3;").arg(windowId(Window::MainWindow)));
    EXPECT_FALSE(playerWindow(Window::MainWindow)->isMinimized());
    EXPECT_TRUE(viewableOnServer(Window::MainWindow));
    EXPECT_TRUE(viewableOnServer(Window::PlaylistWindow));
    expectDocked();
    EXPECT_EQ(serverGeometry(Window::PlaylistWindow).height, kPanelOpenHeight);
}

struct HoverCase {
    const char *what;
    Window window;
    QPoint point;
    // true when the pointing hand must show at this point.
    Control glowing; // None: no push button glows
    bool hand;
};

TEST_F(FrontPanelOnX11, HoverLightsPushButtonsAndTheHandShowsOnlyOverWhatActs)
{
    OnOpenClick();
    const int buttonY = kPushButtonShownY;
    const HoverCase cases[] = {
        {"MP3, top-left pixel", Window::MainWindow, {14, buttonY}, Control::ButtonMp3, true},
        {"MP3, bottom-right pixel", Window::MainWindow, {63, buttonY + 24}, Control::ButtonMp3, true},
        {"just right of MP3", Window::MainWindow, {64, buttonY + 12}, Control::None, false},
        {"just below MP3", Window::MainWindow, {30, buttonY + 25}, Control::None, false},
        {"FM", Window::MainWindow, {90, buttonY + 12}, Control::ButtonFm, true},
        {"OPEN", Window::MainWindow, {144, buttonY + 12}, Control::ButtonOpen, true},
        {"PAUSA", Window::MainWindow, {197, buttonY + 12}, Control::ButtonPause, true},
        {"figure 3", Window::MainWindow, {265, 66}, Control::None, true},
        {"figure 10", Window::MainWindow, {366, 148}, Control::None, true},
        {"power bar", Window::MainWindow, {340, 3}, Control::None, true},
        {"power control outside its bar", Window::MainWindow, {332, 10}, Control::None, false},
        {"left meter", Window::MainWindow, {60, 40}, Control::None, false},
        {"FM lamp", Window::MainWindow, {90, 109}, Control::None, false},
        {"knob", Window::MainWindow, {324, 107}, Control::None, false},
        {"background", Window::MainWindow, {250, 185}, Control::None, false},
        {"progress bar", Window::PlaylistWindow, {200, 69}, Control::None, true},
        {"LCD", Window::PlaylistWindow, {40, 50}, Control::None, false},
        {"ticker", Window::PlaylistWindow, {200, 27}, Control::None, false},
        {"list header", Window::PlaylistWindow, {201, 97}, Control::None, false},
        {"list", Window::PlaylistWindow, {100, 200}, Control::None, false},
    };
    for (const HoverCase &test : cases) {
        SCOPED_TRACE(test.what);
        // Moving one pixel left first makes the last move a real one onto the point, even when the
        // previous case left the pointer there.
        runScriptWhileLooping(pointerAt(test.window, test.point - QPoint(1, 0)) + pointerAt(test.window, test.point));
        const bool handShown = playerWindow(test.window)->cursor().shape() == Qt::PointingHandCursor;
        EXPECT_EQ(handShown, test.hand);
        for (Control button : kPushButtons) {
            const PixelRect rect = controlGeometry(button);
            EXPECT_TRUE(regionShows(Window::MainWindow, rect.x, rect.y,
                                    button == test.glowing ? imageOf(SkinImage::ButtonGlow) : nullptr))
                << "button " << static_cast<int>(button);
        }
        // The player's hover flags for MP3 and PAUSE must match the glow shown.
        EXPECT_EQ(player.hoverMp3, test.glowing == Control::ButtonMp3);
        EXPECT_EQ(player.hoverPause, test.glowing == Control::ButtonPause);
    }
}

TEST_F(FrontPanelOnX11, TitleBarsFollowThePointerAndGoDarkWhenItLeaves)
{
    // 371, 3 is in CloseButton's hot zone, as the offscreen cases also hold.
    runScriptWhileLooping(pointerAt(Window::MainWindow, QPoint(371, 3)));
    const PixelRect close = controlGeometry(Control::CloseButton);
    EXPECT_TRUE(regionShows(Window::MainWindow, close.x, close.y, imageOf(SkinImage::TitleButtonGlow)));
    // y -30 is above the client area, so the pointer leaves the window.
    runScriptWhileLooping(pointerAt(Window::MainWindow, QPoint(371, -30)));
    EXPECT_TRUE(regionShows(Window::MainWindow, close.x, close.y, nullptr)) << "dark after leaving the window";
}

TEST_F(FrontPanelOnX11, TheServerShowsEveryCanvasAsSoonAsTheTickHasPaintedIt)
{
    // The same check runs at whatever pixel ratio this X server has.
    expectServerShowsEachTicksCanvases();
}

} // namespace
