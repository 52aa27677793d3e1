/*
 * Times stretches of GUI-thread work and logs those over the limit. PlayerApplication::notify
 * wraps each delivered Qt event, and passBegins and passEnds wrap a loop pass. Both go through
 * stretchBegins and stretchEnds, which time only the outermost of nested stretches. Nothing
 * happens until startStallWatch has opened the log, so every entry point first checks watch.
 */
#include "platform/stall_watch.h"

#include <fcntl.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QEvent>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr qint64 kStallLimitMs = 50;

struct StallWatch {
    std::FILE *log = nullptr;
    int schedstat = -1; // the GUI thread's scheduler statistics, or -1 where the kernel keeps none
    // Stretches nest (a pass delivers events, an event may run a nested loop); only
    // the outermost one is timed.
    int depth = 0;
    QElapsedTimer clock;
    qint64 queuedNsAtStart = 0;
    // excuseThisStretch sets this flag, and the start of each outermost stretch clears it.
    bool excused = false;
    bool inPass = false;
    EventKind kind = EventKind::OtherEvent;
    Window window = Window::None;
    Control control = Control::None;
    ControlSubType subType = ControlSubType::None;
};

StallWatch *watch = nullptr;

// How long the GUI thread has waited, runnable, for a processor that other
// programs held: time a loaded machine takes, not time the player spends.
qint64 queuedNs()
{
    // Each read starts at offset 0 of the file opened once, so the values are current. The text
    // holds space-separated numbers; the second is the time spent waiting on the run queue, in
    // nanoseconds.
    if (watch->schedstat < 0)
        return 0;
    char text[96];
    const ssize_t length = pread(watch->schedstat, text, sizeof text - 1, 0);
    if (length <= 0)
        return 0;
    text[length] = '\0';
    char *end = nullptr;
    std::strtoull(text, &end, 10); // time on a processor
    return static_cast<qint64>(std::strtoull(end, nullptr, 10));
}

void stretchBegins()
{
    if (watch->depth++ == 0) {
        watch->clock.start();
        watch->queuedNsAtStart = queuedNs();
        watch->excused = false;
    }
}

template <typename Describe> void stretchEnds(Describe describe)
{
    // An end without a matching begin leaves depth at 0 instead of letting it go negative.
    if (watch->depth == 0 || --watch->depth > 0)
        return;
    const qint64 ms = watch->clock.elapsed();
    // Short stretches and excused ones stop here, without reading schedstat a second time.
    if (ms <= kStallLimitMs || watch->excused)
        return;
    const qint64 queuedMs = (queuedNs() - watch->queuedNsAtStart) / 1000000;
    // Example: an 80 ms stretch with 40 ms queued counts 40 ms of own work, which is within 50, so
    // nothing is written.
    if (ms - queuedMs <= kStallLimitMs)
        return;
    std::fprintf(watch->log, "busy %lld ms (%lld of them waiting for a processor): ", static_cast<long long>(ms),
                 static_cast<long long>(queuedMs));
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
    watch->schedstat = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
}

void excuseThisStretch()
{
    if (watch)
        watch->excused = true;
}

void passBegins(const UiEvent &event)
{
    // A pass that begins inside a pass is not counted again, and the first event's description is
    // kept.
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
    // The type is taken before delivery, so the log line does not read the event after its handler
    // has run.
    const int type = event->type();
    stretchBegins();
    const bool handled = QApplication::notify(receiver, event);
    stretchEnds([type] { std::fprintf(watch->log, "Qt event of type %d", type); });
    return handled;
}
