// The floor under the player's start-up figures: a bare Qt 6 Widgets window.
//   bare_qt_window WIDTH HEIGHT             shows an empty window until it is killed
//   bare_qt_window WIDTH HEIGHT LAUNCH_NS   fills it with one colour, and once the first frame
//                                           is with the X server prints "first-frame-ms" since
//                                           LAUNCH_NS (CLOCK_REALTIME, taken just before exec)
//   bare_qt_window WIDTH HEIGHT idle SECONDS  the floor under the player's idle figure: the
//                                           window shown, a 35 ms timer that does nothing;
//                                           after 4 s prints "idle-cpu-percent" over SECONDS
#include <QApplication>
#include <QTimer>
#include <QColor>
#include <QPainter>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/bench/process_clock.h"

namespace {

long long launchNs = 0;

class FilledWindow : public QWidget {
    bool painted_ = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), QColor(0x70, 0x6b, 0x6c));
        if (painted_)
            return;
        painted_ = true;
        QMetaObject::invokeMethod(
            qApp,
            [] {
                QApplication::sync();
                const auto now = std::chrono::system_clock::now().time_since_epoch();
                std::printf("first-frame-ms %.1f\n",
                            (std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() - launchNs) / 1e6);
                std::fflush(stdout);
                std::_Exit(0);
            },
            Qt::QueuedConnection);
    }
};

// The CPU share, from the scheduler's accounting as the player's benchmarks take it.
void measureIdle(int seconds)
{
    auto *tick = new QTimer(qApp);
    tick->setTimerType(Qt::PreciseTimer);
    tick->setInterval(35);
    QObject::connect(tick, &QTimer::timeout, [] {});
    tick->start();
    QTimer::singleShot(4000, [seconds] {
        const double before = processCpuSeconds();
        QTimer::singleShot(seconds * 1000, [before, seconds] {
            std::printf("idle-cpu-percent %.3f\n", 100.0 * (processCpuSeconds() - before) / seconds);
            std::fflush(stdout);
            qApp->quit();
        });
    });
}

} // namespace

int main(int argc, char **argv)
{
    const bool idle = argc == 5 && std::strcmp(argv[3], "idle") == 0;
    if (argc != 3 && argc != 4 && !idle) {
        std::fprintf(stderr, "usage: bare_qt_window WIDTH HEIGHT [LAUNCH_NS | idle SECONDS]\n");
        return 2;
    }
    QApplication app(argc, argv);
    QWidget plain;
    FilledWindow filled;
    QWidget &window = argc == 4 ? static_cast<QWidget &>(filled) : plain;
    if (argc == 4)
        launchNs = std::atoll(argv[3]);
    if (idle)
        measureIdle(std::atoi(argv[4]));
    window.setFixedSize(std::atoi(argv[1]), std::atoi(argv[2]));
    window.show();
    return app.exec();
}
