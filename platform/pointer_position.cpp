#include "platform/pointer_position.h"

#include <QGuiApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEvent>

namespace {

// The pointer moving over another program's window sends us nothing, yet there it
// can only be outside our windows; it cannot enter one, nor one be moved or shown
// under it, without an event that reaches us. The age limit covers what is left,
// such as a pointer warped by another program.
constexpr qint64 MaxAgeMs = 250;

bool mayMoveThePointerOverUs(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
    case QEvent::Wheel:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::Expose:
        return true;
    default:
        return false;
    }
}

struct PointerWatch : QObject {
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (mayMoveThePointerOverUs(event->type()))
            stale = true;
        return false;
    }

    bool stale = true;
    QPoint position;
    QElapsedTimer age;
};

PointerWatch *watch = nullptr;

} // namespace

void startPointerWatch()
{
    // Elsewhere (the offscreen platform of the tests) asking costs nothing.
    if (watch || !qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    watch = new PointerWatch;
    watch->setParent(qGuiApp);
    qGuiApp->installEventFilter(watch);
}

QPoint pointerScreenPosition()
{
    if (!watch)
        return QCursor::pos();
    if (watch->stale || !watch->age.isValid() || watch->age.elapsed() >= MaxAgeMs) {
        watch->position = QCursor::pos();
        watch->stale = false;
        watch->age.start();
    }
    return watch->position;
}
