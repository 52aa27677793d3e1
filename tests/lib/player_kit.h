// The player inside a test process: its windows found by their titles, the
// main loop run pass by pass until a condition holds, and a count of the
// pointer's arrivals at the player; and, on a real X server, a program's
// windows as the server lists them.
#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

#include "skin/layout.h"

class QEvent;
class QImage;
class QWidget;
class QWindow;

namespace test_kit {

QWidget *playerWindow(Window window);
QWindow *playerQtWindow(Window window);
// Both windows on screen, the drawer at its full open height, and no UiEvent left queued.
void showBothWindowsOpen();

// Runs main-loop passes until `condition` holds or `timeout` has passed; the condition's last answer.
bool runPassesUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout);
void runPassesFor(std::chrono::milliseconds duration);

// Counts motions and crossings that reach the application, once installed as its event filter.
struct PointerArrivalCount : QObject {
    bool eventFilter(QObject *watched, QEvent *event) override;
    int count = 0;
};

// Pixels whose colours (alpha aside) differ between two images, outside `ignored`;
// images of different sizes differ in every pixel of both.
int differingPixels(const QImage &a, const QImage &b, const QRect &ignored = QRect());

// Runs a program and returns what it printed, trimmed; empty when it did not end within `timeoutMs`.
QString runTool(const QString &program, const QStringList &arguments, int timeoutMs = 10000);
// The X id of the first visible window of process `pid` (through xdotool); empty when none shows within 20 s.
QString firstVisibleWindowOf(qint64 pid);

} // namespace test_kit
