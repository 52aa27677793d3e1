#include "platform/stall_watch.h"

#include <QElapsedTimer>
#include <QEvent>
#include <cstdio>

namespace {

constexpr qint64 kStallLimitMs = 50;

struct StallWatch {
    std::FILE *log = nullptr;
    // Stretches nest (a pass delivers events, an event may run a nested loop); only
    // the outermost one is timed.
    int depth = 0;
    QElapsedTimer clock;
    bool excused = false;
    bool inPass = false;
    EventKind kind = EventKind::OtherEvent;
    Window window = Window::None;
    Control control = Control::None;
    ControlSubType subType = ControlSubType::None;
};

StallWatch *watch = nullptr;

void stretchBegins()
{
    if (watch->depth++ == 0) {
        watch->clock.start();
        watch->excused = false;
    }
}

template <typename Describe> void stretchEnds(Describe describe)
{
    if (watch->depth == 0 || --watch->depth > 0)
        return;
    const qint64 ms = watch->clock.elapsed();
    if (ms <= kStallLimitMs || watch->excused)
        return;
    std::fprintf(watch->log, "busy %lld ms: ", static_cast<long long>(ms));
    describe();
    std::fputc('\n', watch->log);
    std::fflush(watch->log);
}

} // namespace

void startStallWatch()
{
    const QByteArray path = qgetenv("QUORVEL_STALL_LOG");
    if (watch || path.isEmpty())
        return;
    std::FILE *log = std::fopen(path.constData(), "a");
    if (!log)
        return;
    watch = new StallWatch;
    watch->log = log;
}

void excuseThisStretch()
{
    if (watch)
        watch->excused = true;
}

void passBegins(const UiEvent &event)
{
    if (!watch || watch->inPass)
        return;
    watch->inPass = true;
    watch->kind = event.kind;
    watch->window = event.window;
    watch->control = event.control;
    watch->subType = event.subType;
    stretchBegins();
}

void passEnds()
{
    if (!watch || !watch->inPass)
        return;
    watch->inPass = false;
    stretchEnds([] {
        std::fprintf(watch->log, "loop pass for event kind %d window %d control %d sub-type %d",
                     static_cast<int>(watch->kind), static_cast<int>(watch->window), static_cast<int>(watch->control),
                     static_cast<int>(watch->subType));
    });
}

bool PlayerApplication::notify(QObject *receiver, QEvent *event)
{
    if (!watch)
        return QApplication::notify(receiver, event);
    const int type = event->type();
    stretchBegins();
    const bool handled = QApplication::notify(receiver, event);
    stretchEnds([type] { std::fprintf(watch->log, "Qt event of type %d", type); });
    return handled;
}
