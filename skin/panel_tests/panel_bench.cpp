// Figures of the front panel: whether every step of a slide reaches the
// screen, how long a slide takes, and how soon hover feedback follows the
// pointer. Run under an X server with a window manager (scripts or by hand:
// DISPLAY=:63 panel_bench), or offscreen for the slide figures alone.
#include <QApplication>
#include <QEvent>
#include <QProcess>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <set>

#include "app/main_loop.h"
#include "app/player_state.h"
#include "app/startup.h"
#include "platform/toolkit.h"
#include "skin/front_panel.h"
#include "skin/front_panel_layout.h"
#include "skin/panel_tests/panel_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

// Records the drawer's height at every paint it receives.
class PaintRecorder : public QObject {
public:
    // A set, so repeated paints at one height count once; a height counts as painted if any paint
    // saw it.
    std::set<int> paintedHeights;

protected:
    // Reads the window's height when the paint arrives, and returns false so the paint still
    // reaches the window.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            paintedHeights.insert(windowGeometry(Window::PlaylistWindow).height);
        return false;
    }
};

// The handler runs the whole slide before it returns, so the time measured covers every step. Then
// each height from first to last in steps of `step` is checked, skipping 0. Opening (0 to 396 by
// 6) gives 66 visible steps, and closing (400 to 4 by -6) gives 67.
void measureSlide(const char *what, void (*handler)(), int first, int last, int step)
{
    PaintRecorder recorder;
    playerWindow(Window::PlaylistWindow)->installEventFilter(&recorder);
    const auto start = Clock::now();
    handler();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    playerWindow(Window::PlaylistWindow)->removeEventFilter(&recorder);
    int steps = 0, painted = 0;
    std::string missing;
    // The sign of step picks the direction of the bound test, so the same loop serves both opening
    // and closing.
    for (int height = first; step > 0 ? height <= last : height >= last; height += step) {
        if (height == 0)
            continue; // nothing to show at height 0
        ++steps;
        if (recorder.paintedHeights.count(height))
            ++painted;
        else
            missing += " " + std::to_string(height);
    }
    std::printf("%-28s %.3f s, %d of %d visible steps painted%s%s\n", what, seconds, painted, steps,
                missing.empty() ? "" : ", missing:", missing.c_str());
}

void measureHover()
{
    const PixelRect main = windowGeometry(Window::MainWindow);
    runPassesFor(300ms);
    int worstPasses = 0;
    double worstMs = 0;
    for (int round = 0; round < 10; ++round) {
        // Cycles through the first four push buttons, so ten rounds visit the first two buttons
        // three times each.
        const Control button = kPushButtons[static_cast<size_t>(round % 4)];
        const PixelRect rect = controlGeometry(button);
        // Blocks until the pointer rests on the background, then lets 150 ms pass so any old hover
        // glow dies out before timing starts.
        QProcess::execute(QStringLiteral("xdotool"),
                          {"mousemove", QString::number(main.x + 250), QString::number(main.y + 185)});
        runPassesFor(150ms);
        const auto start = Clock::now();
        // Started detached, so the clock is already running and the loop keeps passing while
        // xdotool moves the pointer.
        QProcess::startDetached(QStringLiteral("xdotool"), {"mousemove", QString::number(main.x + rect.x + 20),
                                                            QString::number(main.y + rect.y + 10)});
        int movesSeen = 0;
        bool lit = false;
        while (!lit && Clock::now() - start < std::chrono::seconds(3)) {
            runLoopPass();
            if (uiEvent.kind == EventKind::MouseMove)
                ++movesSeen;
            // Any hover flag that is set counts as lit, so it does not matter which button lit.
            lit = player.hoverMp3 + player.hoverFm + player.hoverOpen + player.hoverPause > 0;
        }
        worstPasses = std::max(worstPasses, movesSeen);
        worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    // Prints "all" only when every round lit within the first move pass; a worst of 0 or more than
    // 1 prints "not all".
    std::printf("hover glow: lit in the pass of the first pointer move over the button in %s of 10 rounds "
                "(worst: %d move passes), worst %.1f ms from the pointer move\n",
                worstPasses == 1 ? "all" : "not all", worstPasses, worstMs);
}

} // namespace

int main(int argc, char **argv)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    startToolkit(argc, argv);
    createPlayerObjects();
    startDisplayTimer(kDisplayTimerPeriodMs, nullptr);
    showWindow(Window::MainWindow);
    runPassesFor(300ms);
    OnPowerClick();
    // Each round opens, closes, reopens without measuring, then measures the power-off retraction
    // from 384 down to 0.
    for (int round = 1; round <= 3; ++round) {
        std::printf("round %d\n", round);
        measureSlide("opening (OPEN)", OnOpenClick, 0, 396, 6);
        runPassesFor(200ms);
        measureSlide("closing (OPEN)", OnOpenClick, 400, 4, -6);
        runPassesFor(200ms);
        OnOpenClick();
        measureSlide("power-off retraction", OnPowerClick, 384, 0, -6);
        OnPowerClick();
        runPassesFor(200ms);
    }
    // Only xcb runs the hover figure, because xdotool moves the X server's pointer.
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        measureHover();
    return 0;
}
