// Figures of the player's spine, run under an X server by scripts/bench-startup.sh.
//   spine_bench startup LAUNCH_NS  start the player as main() does and print the
//                                  milliseconds from LAUNCH_NS (CLOCK_REALTIME, taken
//                                  just before exec) to MainWindow's first painted frame,
//                                  and the process's CPU time by then
//   spine_bench idle SECONDS       start the player and leave it as it starts (panel
//                                  closed), run the main loop, print CPU share and memory
//   spine_bench idle-open SECONDS  the same with the panel open to its full height, its
//                                  ticker scrolling
#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "app/bench/process_clock.h"
#include "app/main_loop.h"
#include "app/startup.h"
#include "platform/text_codec.h"
#include "platform/toolkit.h"

namespace {

long long realtimeNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Reports once the first paint of MainWindow has been done and flushed.
class FirstPaintWatch : public QObject {
public:
    explicit FirstPaintWatch(long long launchNs) : launchNs_(launchNs) {}
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(receiver);
        if (event->type() == QEvent::Paint && !reported_ && widget && widget->isWindow() &&
            widget->windowTitle() == decodeCp1251(kMainWindowTitle)) {
            reported_ = true;
            QMetaObject::invokeMethod(
                qApp,
                [launch = launchNs_] {
                    QApplication::sync();
                    std::printf("first-frame-ms %.1f\n", (realtimeNanoseconds() - launch) / 1e6);
                    // All threads', the ended ones too: on a shared machine steadier than the wall clock.
                    timespec cpu{};
                    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
                    std::printf("first-frame-cpu-ms %.1f\n", cpu.tv_sec * 1e3 + cpu.tv_nsec / 1e6);
                    std::fflush(stdout);
                    std::_Exit(0);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    long long launchNs_;
    bool reported_ = false;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "startup") != 0 && std::strcmp(argv[1], "idle") != 0 &&
                      std::strcmp(argv[1], "idle-open") != 0)) {
        std::fprintf(stderr, "usage: spine_bench startup LAUNCH_NS | idle SECONDS | idle-open SECONDS\n");
        return 2;
    }
    const bool startup = std::strcmp(argv[1], "startup") == 0;
    const long long argument = std::atoll(argv[2]);
    int qtArgc = 1;
    startToolkit(qtArgc, argv);
    FirstPaintWatch watch(argument);
    if (startup)
        qApp->installEventFilter(&watch);
    startPlayer(qtArgc, argv);
    if (startup)
        runMainLoop();

    if (std::strcmp(argv[1], "idle-open") == 0) {
        showWindow(Window::PlaylistWindow);
        resizeWindow(Window::PlaylistWindow, kPlaylistWindowWidth, 396);
    }
    // Past the audio engine's closing of an idle output device.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 4000)
        runLoopPass();
    const double processBefore = processCpuSeconds();
    const double guiThreadBefore = threadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    long passes = 0;
    while (wall.elapsed() < argument * 1000) {
        runLoopPass();
        ++passes;
    }
    const double seconds = wall.elapsed() / 1000.0;
    std::printf("idle-cpu-percent %.3f\ngui-thread-cpu-percent %.3f\nloop-passes-per-second %.1f\nresident-mb %.1f\n",
                100.0 * (processCpuSeconds() - processBefore) / seconds,
                100.0 * (threadCpuSeconds() - guiThreadBefore) / seconds, passes / seconds, statusMegabytes("VmRSS"));
    return 0;
}
