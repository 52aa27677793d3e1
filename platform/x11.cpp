#include "platform/x11.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

namespace {

// Far from every screen: where the pointer counts as being once it has left our windows.
constexpr QPoint kElsewhere(-1000000, -1000000);
// The window system is asked again after this long, in case an event was missed (a window
// manager's grab may leave a window without our hearing of the pointer's return).
constexpr qint64 kRefreshMs = 250;

// The X server answers in device pixels; Qt's screen positions, and so every window
// rectangle, are logical. A screen keeps its top-left corner at the same place in both
// and scales what lies within it by its device pixel ratio, rounding as Qt rounds its
// own events.
QPoint logicalFromDevice(QPoint device)
{
    QScreen *found = QGuiApplication::primaryScreen();
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect logical = screen->geometry();
        const QRect native(logical.topLeft(), logical.size() * screen->devicePixelRatio());
        if (native.contains(device)) {
            found = screen;
            break;
        }
    }
    if (!found)
        return device;
    const QPoint origin = found->geometry().topLeft();
    return (device - origin) / found->devicePixelRatio() + origin;
}

QPoint deviceFromLogical(const QScreen &screen, QPoint logical)
{
    const QPoint origin = screen.geometry().topLeft();
    return (logical - origin) * screen.devicePixelRatio() + origin;
}

// Where the pointer is, from the events that carry it. Every question about the position
// is sent without waiting for its answer, which a later pass picks up: a synchronous round
// trip would hold the loop for as long as the server is busy with another program.
struct PointerWatch : QObject {
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            heard(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
            break;
        case QEvent::Enter:
            if (auto *enter = dynamic_cast<QEnterEvent *>(event))
                heard(enter->globalPosition().toPoint());
            break;
        case QEvent::Leave:
            // A child widget's leave only means the pointer went to a sibling.
            if (qobject_cast<QWindow *>(receiver))
                heard(kElsewhere);
            break;
        default:
            break;
        }
        return false;
    }

    void heard(QPoint where)
    {
        position = where;
        // An answer still on its way describes a moment before this event.
        discardPendingAnswer = pending;
        age.start();
    }

    void ask()
    {
        question = xcb_query_pointer(connection, root);
        xcb_flush(connection);
        pending = true;
        discardPendingAnswer = false;
        age.start();
    }

    void takeAnswer()
    {
        if (!pending)
            return;
        void *reply = nullptr;
        xcb_generic_error_t *error = nullptr;
        if (!xcb_poll_for_reply(connection, question.sequence, &reply, &error))
            return;
        pending = false;
        std::free(error);
        auto *answer = static_cast<xcb_query_pointer_reply_t *>(reply);
        if (answer && !discardPendingAnswer)
            takePosition(*answer);
        std::free(answer);
    }

    // The server answers for its own screen only; elsewhere the pointer is off ours.
    void takePosition(const xcb_query_pointer_reply_t &answer)
    {
        position = answer.same_screen ? logicalFromDevice(QPoint(answer.root_x, answer.root_y)) : kElsewhere;
        ++answersTaken;
    }

    // Waits for the server's answer: see pointerLeftButtonHeld.
    bool askWhetherLeftHeld()
    {
        if (pending) {
            xcb_discard_reply(connection, question.sequence);
            pending = false;
        }
        auto *answer = xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr);
        if (!answer)
            return false;
        takePosition(*answer);
        const bool held = (answer->mask & XCB_BUTTON_MASK_1) != 0;
        age.start();
        std::free(answer);
        return held;
    }

    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    QPoint position = kElsewhere;
    QElapsedTimer age;
    xcb_query_pointer_cookie_t question{};
    bool pending = false;
    bool discardPendingAnswer = false;
    int answersTaken = 0;
};

PointerWatch *watch = nullptr;

xcb_connection_t *x11Connection()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

} // namespace

void sendWindowPlace(QWindow *window, QPoint logical)
{
    xcb_connection_t *connection = onX11() ? x11Connection() : nullptr;
    if (!connection || !window || !window->screen() || !window->handle())
        return;
    const QPoint device = deviceFromLogical(*window->screen(), logical);
    // Two's complement carries a place left of or above the screen, as the protocol wants it.
    const uint32_t values[] = {static_cast<uint32_t>(device.x()), static_cast<uint32_t>(device.y())};
    xcb_configure_window(connection, static_cast<xcb_window_t>(window->winId()),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    xcb_flush(connection);
}

bool onX11()
{
    return qGuiApp && qGuiApp->nativeInterface<QNativeInterface::QX11Application>() != nullptr;
}

void startPointerWatch()
{
    // kElsewhere (the offscreen platform of the tests) asking costs nothing.
    if (watch || !qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return;
    watch = new PointerWatch;
    watch->connection = connection;
    watch->root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    watch->setParent(qGuiApp);
    qGuiApp->installEventFilter(watch);
    // Where the pointer starts; the answer is in long before anyone looks.
    watch->position = QCursor::pos();
    watch->age.start();
}

QPoint pointerScreenPosition()
{
    if (!watch)
        return QCursor::pos();
    watch->takeAnswer();
    if (!watch->pending && watch->age.elapsed() >= kRefreshMs)
        watch->ask();
    return watch->position;
}

int pointerAnswersTaken()
{
    return watch ? watch->answersTaken : 0;
}

// Asked once per press that may start a drag (and per step of a move without a window
// manager), never per loop pass, so it waits for the server: a move started after the
// release would follow the pointer until the next click, and only the server knows whether
// a release is already on its way.
bool pointerLeftButtonHeld()
{
    return watch ? watch->askWhetherLeftHeld() : true;
}
