#include "platform/toolkit.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <array>
#include <deque>
#include <memory>

#include "platform/media_bus.h"
#include "platform/stall_watch.h"
#include "platform/text_codec.h"
#include "platform/widgets.h"
#include "platform/x11.h"

namespace {

constexpr int kWindowSlots = 3;
constexpr int kControlSlots = static_cast<int>(Control::Count);

// Still reachable after the objects below let go of them, so that a leak
// checker sees them as alive until the end.
std::array<QObject *, kWindowSlots + 1> keptUntilProcessEnd{};

// Everything here lives until the process ends. Nothing is torn down at exit:
// by the time static objects are destroyed, Qt's own globals may be gone.
struct ToolkitObjects {
    ~ToolkitObjects()
    {
        for (size_t slot = 0; slot < windows.size(); ++slot)
            keptUntilProcessEnd[slot] = windows[slot].release();
        keptUntilProcessEnd[kWindowSlots] = application.release();
    }

    std::unique_ptr<QApplication> application;
    std::array<std::unique_ptr<PlayerWindowWidget>, kWindowSlots> windows;
    std::array<QWidget *, kControlSlots> controls{};
    std::deque<UiEvent> queuedEvents;
    bool handCursorShown = false;
    std::optional<QPoint> lastLeftPress; // screen position
};

ToolkitObjects &toolkit()
{
    static ToolkitObjects objects;
    return objects;
}

PlayerWindowWidget *windowWidget(Window window)
{
    const int slot = static_cast<int>(window);
    if (slot <= 0 || slot >= kWindowSlots)
        return nullptr;
    return toolkit().windows[static_cast<size_t>(slot)].get();
}

QWidget *controlWidget(Control control)
{
    const int slot = static_cast<int>(control);
    if (slot <= 0 || slot >= kControlSlots)
        return nullptr;
    return toolkit().controls[static_cast<size_t>(slot)];
}

void registerControl(Control control, QWidget *widget)
{
    const int slot = static_cast<int>(control);
    if (slot > 0 && slot < kControlSlots)
        toolkit().controls[static_cast<size_t>(slot)] = widget;
}

PlaylistBoxWidget *playlistBox()
{
    return dynamic_cast<PlaylistBoxWidget *>(controlWidget(Control::PlaylistBox));
}

QColor colourOf(Rgb rgb)
{
    return QColor(rgb.red, rgb.green, rgb.blue);
}

QRect qtRect(PixelRect rect)
{
    return QRect(rect.x, rect.y, rect.width, rect.height);
}

// The server's word counts too: Qt may not have read the release yet.
bool leftButtonHeld()
{
    return (QGuiApplication::mouseButtons() & Qt::LeftButton) && pointerLeftButtonHeld();
}

// Where the window manager cannot move a window itself, the window follows the
// pointer until the button is released; ticks, painting and docking go on.
void followPointerUntilRelease(PlayerWindowWidget *widget)
{
    // Held by where the press was: the pointer may have moved on before the press was handled.
    const QPoint grab = toolkit().lastLeftPress.value_or(QCursor::pos()) - widget->pos();
    while (widget->isVisible() && leftButtonHeld()) {
        widget->move(QCursor::pos() - grab);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    // The pointer may have moved since the last pass: the window ends where the button was released.
    if (widget->isVisible())
        widget->move(QCursor::pos() - grab);
}

// Qt maps a native window, and sends it with every resize, at the place it last
// heard of, which a late report from the server can leave apart from the widget's.
void placeNativeWindow(PlayerWindowWidget *widget, QPoint place)
{
    if (QWindow *native = widget->windowHandle(); native && native->position() != place)
        native->setPosition(place);
}

// On screen only while shown and taller than 0 pixels.
void applyVisibility(PlayerWindowWidget *widget)
{
    const bool mapped = widget->shownByPlayer && widget->playerHeight > 0;
    if (mapped && !widget->isVisible()) {
        // Qt moves only the widget of a hidden window: both go back to the player's place.
        const QPoint place = widget->placeWhileHidden;
        widget->move(place);
        placeNativeWindow(widget, place);
        widget->show();
    } else if (!mapped && widget->isVisible()) {
        widget->placeWhileHidden = widget->pos();
        widget->hide();
    }
}

} // namespace

void queueUiEvent(UiEvent event)
{
    toolkit().queuedEvents.push_back(std::move(event));
}

void queueOtherEvent(Window window)
{
    UiEvent event;
    event.window = window;
    queueUiEvent(std::move(event));
}

void noteLeftPress(QPoint screenPosition)
{
    toolkit().lastLeftPress = screenPosition;
}

void restoreArrowCursor()
{
    if (!toolkit().handCursorShown)
        return;
    toolkit().handCursorShown = false;
    for (auto &window : toolkit().windows)
        if (window)
            window->unsetCursor();
}

void startToolkit(int &argc, char **argv)
{
    if (toolkit().application)
        return;
    // Wayland does not let a program place its windows, and the panel must dock.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // The display repaints a few small canvases 28 times a second. Shared-memory
    // images cost a round trip to the X server per frame, sending the pixels over the
    // socket does not: measured, it halves the player's CPU while idle or playing.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    // With no session bus, libdbus forks a launcher for one at the first
    // connection, which Qt's accessibility bridge makes while the windows are
    // made: milliseconds of start-up for a bus with no one on it.
    if (!sessionBusAnnounced())
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    toolkit().application = std::make_unique<PlayerApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    startPointerWatch();
    startStallWatch();
}

ScreenSize primaryScreenSize()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {0, 0};
    return {screen->geometry().width(), screen->geometry().height()};
}

bool createWindow(Window window, PixelRect clientRect, std::string_view titleCp1251, const QImage &background)
{
    const int slot = static_cast<int>(window);
    if (slot <= 0 || slot >= kWindowSlots || toolkit().windows[static_cast<size_t>(slot)])
        return false;
    auto widget = std::make_unique<PlayerWindowWidget>(window, background);
    widget->setWindowTitle(decodeCp1251(titleCp1251));
    widget->playerHeight = clientRect.height;
    widget->setGeometry(clientRect.x, clientRect.y, clientRect.width, std::max(clientRect.height, 1));
    widget->placeWhileHidden = widget->pos();
    toolkit().windows[static_cast<size_t>(slot)] = std::move(widget);
    return true;
}

void showWindow(Window window)
{
    PlayerWindowWidget *widget = windowWidget(window);
    if (!widget || widget->shownByPlayer)
        return;
    widget->shownByPlayer = true;
    applyVisibility(widget);
    if (widget->isVisible())
        widget->activateWindow();
}

void hideWindow(Window window)
{
    if (PlayerWindowWidget *widget = windowWidget(window)) {
        widget->shownByPlayer = false;
        applyVisibility(widget);
    }
}

void minimizeWindow(Window window)
{
    if (PlayerWindowWidget *widget = windowWidget(window))
        widget->showMinimized();
}

void moveWindow(Window window, int x, int y)
{
    PlayerWindowWidget *widget = windowWidget(window);
    if (!widget)
        return;
    widget->move(x, y);
    if (!widget->isVisible())
        widget->placeWhileHidden = QPoint(x, y);
}

void moveWindowAgain(Window window, int x, int y)
{
    moveWindow(window, x, y);
    if (PlayerWindowWidget *widget = windowWidget(window); widget && widget->isVisible())
        sendWindowPlace(widget->windowHandle(), QPoint(x, y));
}

void resizeWindow(Window window, int width, int height)
{
    PlayerWindowWidget *widget = windowWidget(window);
    if (!widget)
        return;
    widget->playerHeight = std::max(height, 0);
    // The window manager taking the window on may have left the native place behind
    // without a move reaching the widget: the drawer would jump there.
    if (widget->isVisible())
        placeNativeWindow(widget, widget->pos());
    widget->resize(std::max(width, 1), std::max(height, 1));
    applyVisibility(widget);
}

std::optional<PixelRect> windowClientOnScreen(Window window)
{
    PlayerWindowWidget *widget = windowWidget(window);
    if (!widget || !widget->isVisible() || widget->isMinimized())
        return std::nullopt;
    const QPoint topLeft = widget->mapToGlobal(QPoint(0, 0));
    return PixelRect{topLeft.x(), topLeft.y(), widget->width(), widget->playerHeight};
}

PixelRect windowGeometry(Window window)
{
    PlayerWindowWidget *widget = windowWidget(window);
    if (!widget)
        return {0, 0, 0, 0};
    const QPoint place = widget->isVisible() ? widget->pos() : widget->placeWhileHidden;
    return {place.x(), place.y(), widget->width(), widget->playerHeight};
}

void acceptDrops(Window window)
{
    if (PlayerWindowWidget *widget = windowWidget(window))
        widget->setAcceptDrops(true);
}

void setWindowMovedHook(Window window, void (*hook)())
{
    if (PlayerWindowWidget *widget = windowWidget(window))
        widget->movedHook = hook;
}

void setWindowMinimizedHook(Window window, void (*hook)(bool minimized))
{
    PlayerWindowWidget *widget = windowWidget(window);
    if (!widget || !hook)
        return;
    widget->winId();
    QWindow *native = widget->windowHandle();
    if (!native)
        return;
    auto reportChange = [hook, wasMinimized = false](Qt::WindowState state) mutable {
        const bool minimized = state == Qt::WindowMinimized;
        if (minimized != wasMinimized) {
            wasMinimized = minimized;
            hook(minimized);
        }
    };
    QObject::connect(native, &QWindow::windowStateChanged, widget, reportChange);
}

void startWindowDrag(Window window)
{
    // A press that has already been released is a drag of no length; a move
    // started now would follow the pointer until the next click.
    PlayerWindowWidget *widget = windowWidget(window);
    if (!widget || !widget->windowHandle() || !leftButtonHeld())
        return;
    if (!widget->windowHandle()->startSystemMove() && onX11())
        followPointerUntilRelease(widget);
}

void *nativeWindowHandle(Window window)
{
    PlayerWindowWidget *widget = windowWidget(window);
    return widget ? reinterpret_cast<void *>(widget->winId()) : nullptr;
}

QImage windowPicture(Window window)
{
    PlayerWindowWidget *widget = windowWidget(window);
    return widget ? widget->grab().toImage() : QImage();
}

void createImageControl(Window window, Control control, PixelRect rect, const QImage *image)
{
    PlayerWindowWidget *parent = windowWidget(window);
    if (!parent || controlWidget(control))
        return;
    auto *widget = new ImageControlWidget(parent, window, control);
    widget->setGeometry(qtRect(rect));
    widget->setImage(image);
    widget->lower(); // the first created stays on top
    registerControl(control, widget);
}

void setControlImage(Control control, const QImage *image)
{
    if (auto *widget = dynamic_cast<ImageControlWidget *>(controlWidget(control)))
        widget->setImage(image);
}

void moveControl(Control control, int x, int y)
{
    if (QWidget *widget = controlWidget(control))
        widget->move(x, y);
}

std::optional<PixelRect> controlScreenRect(Control control)
{
    QWidget *widget = controlWidget(control);
    if (!widget || !widget->window()->isVisible())
        return std::nullopt;
    const QPoint topLeft = widget->mapToGlobal(QPoint(0, 0));
    return PixelRect{topLeft.x(), topLeft.y(), widget->width(), widget->height()};
}

PixelRect controlGeometry(Control control)
{
    QWidget *widget = controlWidget(control);
    if (!widget)
        return {0, 0, 0, 0};
    const QRect rect = widget->geometry();
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

bool controlBelowShownHeight(Control control)
{
    QWidget *widget = controlWidget(control);
    auto *window = widget ? dynamic_cast<PlayerWindowWidget *>(widget->window()) : nullptr;
    return window && widget->mapTo(window, QPoint(0, 0)).y() >= window->playerHeight;
}

void setControlPaintHook(Control control, void (*hook)())
{
    if (auto *widget = dynamic_cast<ImageControlWidget *>(controlWidget(control)))
        widget->beforePaint = hook;
}

void createTextLabel(Window window, Control control, PixelRect rect, std::string_view text, const QFont &font,
                     Rgb textColour, Rgb backgroundColour)
{
    PlayerWindowWidget *parent = windowWidget(window);
    if (!parent || controlWidget(control))
        return;
    auto *label = new QLabel(parent);
    label->setGeometry(qtRect(rect));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colourOf(textColour));
    palette.setColor(QPalette::Window, colourOf(backgroundColour));
    label->setPalette(palette);
    label->setAutoFillBackground(true);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setText(decodeSingleLineText(text));
    label->lower();
    parent->clickThroughLabel = label;
    parent->clickThroughLabelName = control;
    registerControl(control, label);
}

void setLabelText(Control control, std::string_view text)
{
    if (auto *label = dynamic_cast<QLabel *>(controlWidget(control)))
        label->setText(decodeSingleLineText(text));
}

void createListInFrame(Window window, Control frame, PixelRect frameRect, Control list, PixelRect listRect,
                       int edgeWidth, Rgb textColour, Rgb backgroundColour)
{
    PlayerWindowWidget *parent = windowWidget(window);
    if (!parent || controlWidget(frame) || controlWidget(list))
        return;
    auto *frameWidget = new QWidget(parent);
    frameWidget->setGeometry(qtRect(frameRect));
    frameWidget->lower();
    auto *listWidget = new PlaylistBoxWidget(frameWidget, window);
    listWidget->setGeometry(qtRect(listRect));
    listWidget->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    listWidget->setLineWidth(edgeWidth);
    QPalette palette = listWidget->palette();
    palette.setColor(QPalette::Base, colourOf(backgroundColour));
    palette.setColor(QPalette::Text, colourOf(textColour));
    listWidget->setPalette(palette);
    listWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    listWidget->setSortingEnabled(false);
    listWidget->setTextElideMode(Qt::ElideNone);
    listWidget->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    listWidget->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    listWidget->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    registerControl(frame, frameWidget);
    registerControl(list, listWidget);
}

void playlistBoxClear()
{
    if (PlaylistBoxWidget *list = playlistBox())
        list->clear();
}

void playlistBoxAppend(std::string_view name)
{
    PlaylistBoxWidget *list = playlistBox();
    if (!list)
        return;
    auto *item = new QListWidgetItem(decodeSingleLineText(name));
    item->setData(Qt::UserRole, QByteArray(name.data(), static_cast<qsizetype>(name.size())));
    list->addItem(item);
}

int playlistBoxRowCount()
{
    PlaylistBoxWidget *list = playlistBox();
    return list ? list->count() : 0;
}

void playlistBoxSelect(int row)
{
    PlaylistBoxWidget *list = playlistBox();
    if (!list)
        return;
    if (row < 0 || row >= list->count()) {
        list->clearSelection();
        list->setCurrentItem(nullptr);
        return;
    }
    list->setCurrentRow(row);
    list->scrollToItem(list->item(row));
}

int playlistBoxSelectedRow()
{
    PlaylistBoxWidget *list = playlistBox();
    if (!list)
        return -1;
    // The display asks on every tick. The one selected row is nearly always the current
    // one, and asking about it spares building the list of selected items.
    const QModelIndex current = list->currentIndex();
    if (current.isValid() && list->selectionModel()->isSelected(current))
        return current.row();
    if (!list->selectionModel()->hasSelection())
        return -1;
    const QList<QListWidgetItem *> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.first());
}

std::string playlistBoxRowText(int row)
{
    PlaylistBoxWidget *list = playlistBox();
    if (!list || row < 0 || row >= list->count())
        return {};
    return list->item(row)->data(Qt::UserRole).toByteArray().toStdString();
}

std::optional<UiEvent> takePendingUiEvent()
{
    auto &queue = toolkit().queuedEvents;
    if (queue.empty())
        return std::nullopt;
    UiEvent event = std::move(queue.front());
    queue.pop_front();
    return event;
}

UiEvent waitForUiEvent()
{
    passEnds();
    for (;;) {
        if (std::optional<UiEvent> event = takePendingUiEvent()) {
            passBegins(*event);
            return std::move(*event);
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void pumpPendingEventsDiscarding(int maxEvents)
{
    excuseThisStretch();
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    for (int handled = 0; dispatcher && handled < maxEvents; ++handled)
        if (!dispatcher->processEvents(QEventLoop::AllEvents))
            break;
    toolkit().queuedEvents.clear();
    discardMediaRequests();
}

void paintDisplayTick(void (*routine)())
{
    gatherRepaints();
    if (routine)
        routine();
    repaintGathered();
}

void startDisplayTimer(int periodMs, void (*routine)())
{
    QObject *owner = windowWidget(Window::MainWindow);
    if (!owner)
        owner = toolkit().application.get();
    auto *timer = new QTimer(owner);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(periodMs);
    QObject::connect(timer, &QTimer::timeout, [routine] {
        paintDisplayTick(routine);
        queueOtherEvent(Window::MainWindow);
    });
    timer->start();
}

void sleepMilliseconds(int milliseconds)
{
    QThread::msleep(static_cast<unsigned long>(std::max(milliseconds, 0)));
}

ScreenPoint cursorScreenPosition()
{
    const QPoint position = pointerScreenPosition();
    return {position.x(), position.y()};
}

void setHandCursor()
{
    toolkit().handCursorShown = true;
    for (auto &window : toolkit().windows)
        if (window)
            window->setCursor(Qt::PointingHandCursor);
}

std::string openFileDialog()
{
    // The dialog waits for the user inside this pass, as it is meant to.
    excuseThisStretch();
    // Named explicitly: with no folder Qt reopens the last one it visited.
    const QString chosen = QFileDialog::getOpenFileName(windowWidget(Window::MainWindow), QString(),
                                                        QDir::currentPath(), QStringLiteral("*.* (*)"));
    return QFile::encodeName(chosen).toStdString();
}
