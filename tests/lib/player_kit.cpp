/*
 * Finds the player's top-level windows by their decoded titles, compares images pixel by pixel,
 * drives the main loop pass by pass until a condition holds or time runs out, and runs outside
 * tools with a time limit. playerQtWindow and showBothWindowsOpen build on playerWindow, and
 * runPassesFor is runPassesUntil with a condition that never holds.
 */
#include "tests/lib/player_kit.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QProcess>
#include <QWidget>
#include <QWindow>

#include "app/main_loop.h"
#include "platform/text_codec.h"
#include "platform/toolkit.h"
#include "skin/front_panel_layout.h"

namespace test_kit {

QWidget *playerWindow(Window window)
{
    // The title constants are decoded from CP1251 before comparing; null means no window with that
    // title is open.
    const QString title = decodeCp1251(window == Window::MainWindow ? kMainWindowTitle : kPlaylistWindowTitle);
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isWindow() && widget->windowTitle() == title)
            return widget;
    return nullptr;
}

int differingPixels(const QImage &a, const QImage &b, const QRect &ignored)
{
    if (a.size() != b.size())
        return a.width() * a.height() + b.width() * b.height();
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += !ignored.contains(x, y) && (a.pixel(x, y) & 0xFFFFFFu) != (b.pixel(x, y) & 0xFFFFFFu);
    return count;
}

QWindow *playerQtWindow(Window window)
{
    QWidget *widget = playerWindow(window);
    return widget ? widget->windowHandle() : nullptr;
}

void showBothWindowsOpen()
{
    showWindow(Window::MainWindow);
    showWindow(Window::PlaylistWindow);
    resizeWindow(Window::PlaylistWindow, kPlaylistWindowWidth, kPanelOpenHeight);
    // Processing events first lets the show and resize take effect; the empty loop then drops
    // every UiEvent they queued.
    QApplication::processEvents();
    while (takePendingUiEvent()) {
    }
}

bool runPassesUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        runLoopPass();
    }
    // One last look after the deadline, so a condition met in the final pass still returns true.
    return condition();
}

void runPassesFor(std::chrono::milliseconds duration)
{
    runPassesUntil([] { return false; }, duration);
}

QString runTool(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        // A process past its time is killed and reaped before the empty result is returned.
        process.kill();
        process.waitForFinished();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString firstVisibleWindowOf(qint64 pid)
{
    const QStringList search = {"20", "xdotool", "search", "--sync", "--onlyvisible", "--pid", QString::number(pid)};
    // The outer timeout caps xdotool's --sync wait at 20 s, under runTool's 25 s, so runTool still
    // gets the output; only the first listed window is returned.
    return runTool(QStringLiteral("timeout"), search, 25000).split('\n').value(0);
}

bool PointerArrivalCount::eventFilter(QObject *, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseMove || type == QEvent::Enter || type == QEvent::Leave)
        ++count;
    // Returning false passes every event on; the filter only counts.
    return false;
}

} // namespace test_kit
