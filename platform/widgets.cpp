/*
 * Qt widgets that turn Qt's paint, mouse, close, move and drag events into UiEvents on the
 * adapter's queue, and paint the player's windows and image controls from QImages they are given
 * but do not own. Where the paint target allows, paints copy pixel rows straight onto the window's
 * backing image; otherwise they go through a QPainter. An image control repainted with the same,
 * altered image compares it with a copy of what it last showed and repaints only the rectangle
 * that differs. While the display tick runs, between gatherRepaints and repaintGathered, those
 * repaints are held and then painted synchronously.
 */
#include "platform/widgets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QUrl>
#include <algorithm>
#include <cstring>

#include "platform/drop_uris.h"
#include "platform/toolkit.h"

namespace {

// The second press of a double-click: Qt sends it as a press flagged so, then
// as a double-click event, which is where it is reported.
bool pressStartsDoubleClick(const QMouseEvent *event)
{
    // Callers use this to skip reporting such a press, since mouseDoubleClickEvent reports it
    // instead.
    return event->flags().testFlag(Qt::MouseEventCreatedDoubleClick);
}

// Fields of UiEvent not set here keep UiEvent's own defaults.
UiEvent eventOf(EventKind kind, Window window, Control control = Control::None,
                ControlSubType subType = ControlSubType::None)
{
    UiEvent event;
    event.kind = kind;
    event.window = window;
    event.control = control;
    event.subType = subType;
    return event;
}

// The raw text/uri-list bytes are preferred; only without them are Qt's parsed URLs joined, a URL
// that is not a local file passing an empty path.
std::string droppedPaths(const QMimeData *mime)
{
    const QByteArray uriList = mime->data(QStringLiteral("text/uri-list"));
    if (!uriList.isEmpty())
        return localPathsOfUriList(std::string_view(uriList.constData(), static_cast<size_t>(uriList.size())));
    std::string joined;
    for (const QUrl &url : mime->urls())
        appendDroppedPath(joined, url.isLocalFile() ? QFile::encodeName(url.toLocalFile()).toStdString() : "");
    return joined;
}

// Files are linked, never copied or moved: a move would let the source delete them.
bool chooseLinkOrCopy(QDropEvent *event)
{
    // An empty result rejects the drag; Link is chosen over Copy when the source allows both.
    if (droppedPaths(event->mimeData()).empty())
        return false;
    if (event->possibleActions() & Qt::LinkAction)
        event->setDropAction(Qt::LinkAction);
    else if (event->possibleActions() & Qt::CopyAction)
        event->setDropAction(Qt::CopyAction);
    else
        return false;
    return true;
}

} // namespace

namespace {

void (*pixelRatioHook)(double devicePixelRatio) = nullptr;
// 0 means nothing has been reported yet, so the first Show reports whatever nonzero ratio the
// window has. One value serves every window.
double reportedPixelRatio = 0;
void (*beforePaintHook)(const QImage &image) = nullptr;

void runBeforePaintHook(const QImage *image)
{
    // A window or control with no image has nothing to hand over, so the hook is skipped.
    if (beforePaintHook && image)
        beforePaintHook(*image);
}

// Skin art comes drawn for whole ratios; on a screen of another one Qt draws it down.
void smoothWhenResampled(QPainter &painter, const QWidget &widget, qreal imageRatio)
{
    // Compared exactly: an image at ratio 2 on a screen at 1.5 is drawn smoothed, one at 2 on a
    // screen at 2 is not.
    if (imageRatio != widget.devicePixelRatioF())
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

// An opaque image drawn unscaled onto the window's own pixels is a copy of rows:
// done here without a QPainter, whose setting up costs more than the copy on every
// tick, and which hands a large image to a pool of threads it must first start.
// `device` and `offset` are what the widget's redirected() gives.
bool copyRowsOnto(QPaintDevice *device, QPoint offset, const QImage &image, const QRegion &region)
{
    // Every condition must hold or the caller falls back to a QPainter: the target must be an
    // unshared 32-bit image in one of these formats, at the image's ratio, and the source must be
    // RGB32.
    auto *target = dynamic_cast<QImage *>(device);
    if (!target || !target->isDetached() || image.format() != QImage::Format_RGB32 ||
        target->devicePixelRatio() != image.devicePixelRatio() || target->depth() != 32 ||
        (target->format() != QImage::Format_RGB32 && target->format() != QImage::Format_ARGB32_Premultiplied &&
         target->format() != QImage::Format_ARGB32))
        return false;
    const qreal ratio = image.devicePixelRatio();
    // The offset is in logical pixels and the shift in device pixels: offset (10,20) at ratio 2
    // gives a shift of (-20,-40).
    const QPoint shift = -offset * ratio;
    for (const QRect &logical : region) {
        // The region is in the widget's logical pixels: (3,4) sized 5x6 at ratio 2 becomes (6,8)
        // sized 10x12, then is clipped to the image.
        const QRect source = QRect(QPoint(logical.topLeft()) * ratio, logical.size() * ratio) & image.rect();
        const QRect onTarget = source.translated(shift) & target->rect();
        if (onTarget.isEmpty())
            continue;
        // Undoing the shift gives where the same pixels sit in the source image.
        const QPoint from = onTarget.topLeft() - shift;
        // Four bytes per pixel, as both sides are 32-bit.
        const size_t rowBytes = static_cast<size_t>(onTarget.width()) * 4;
        for (int row = 0; row < onTarget.height(); ++row)
            std::memcpy(target->scanLine(onTarget.y() + row) + onTarget.x() * 4,
                        image.constScanLine(from.y() + row) + from.x() * 4, rowBytes);
    }
    return true;
}

// The logical pixels covering a rectangle of an image's device pixels.
QRect logicalRectOf(const QRect &deviceRect, qreal ratio)
{
    if (ratio == 1)
        return deviceRect;
    // toAlignedRect rounds outwards, so no changed device pixel is missed: (3,3) sized 3x3 at
    // ratio 2 becomes (1.5,1.5) sized 1.5x1.5, then (1,1) sized 2x2.
    return QRectF(QPointF(deviceRect.topLeft()) / ratio, QSizeF(deviceRect.size()) / ratio).toAlignedRect();
}

} // namespace

namespace {

// While the display tick paints, the canvases' changes wait here and are painted and
// sent as soon as it ends, instead of through a posted request that would wake the
// event loop once more on every tick.
bool gatheringRepaints = false;
// The same widget may appear more than once, each entry repainted in turn; every widget must still
// exist when repaintGathered runs.
std::vector<std::pair<QWidget *, QRect>> gatheredRepaints;

void repaintSoon(QWidget *control, const QRect &rect)
{
    // update() would post a request to the event loop; held entries are repainted directly
    // instead.
    if (gatheringRepaints)
        gatheredRepaints.emplace_back(control, rect);
    else
        control->update(rect);
}

} // namespace

void gatherRepaints()
{
    gatheringRepaints = true;
}

// repaint() paints before returning, so everything gathered has been drawn once this ends.
void repaintGathered()
{
    gatheringRepaints = false;
    for (const auto &[control, rect] : gatheredRepaints)
        control->repaint(rect);
    gatheredRepaints.clear();
}

void setPixelRatioHook(void (*hook)(double devicePixelRatio))
{
    // Resetting makes the new hook hear the present ratio at the next Show or screen change.
    pixelRatioHook = hook;
    reportedPixelRatio = 0;
}

void setBeforePaintHook(void (*hook)(const QImage &image))
{
    beforePaintHook = hook;
}

void refreshSkinnedWindows()
{
    for (QWidget *topLevel : QApplication::topLevelWidgets()) {
        auto *window = dynamic_cast<PlayerWindowWidget *>(topLevel);
        if (!window)
            continue;
        // Drops the cached tiling pixmap so it is rebuilt from the image's present pixels.
        window->refreshBackground();
        // Not findChildren<ImageControlWidget *>: without Q_OBJECT that would match every widget.
        for (QWidget *child : window->findChildren<QWidget *>())
            if (auto *control = dynamic_cast<ImageControlWidget *>(child))
                control->refreshImage();
    }
}

// The background is held by pointer and must outlive the window; mouse tracking reports moves with
// no button held.
PlayerWindowWidget::PlayerWindowWidget(Window name, const QImage &background)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), name_(name), backgroundImage_(&background)
{
    setMouseTracking(true);
    // The paint covers the window, so Qt need not fill it with the window colour first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PlayerWindowWidget::refreshBackground()
{
    background_ = QPixmap();
    update();
}

bool PlayerWindowWidget::event(QEvent *event)
{
    // Qt reports a new screen (and with it perhaps a new pixel ratio) this way.
    const bool screenMayDiffer = event->type() == QEvent::ScreenChangeInternal || event->type() == QEvent::Show;
    // The base class handles the event first, so a screen change has taken effect before the ratio
    // is read.
    const bool handled = QWidget::event(event);
    if (screenMayDiffer && pixelRatioHook && devicePixelRatioF() != reportedPixelRatio) {
        reportedPixelRatio = devicePixelRatioF();
        pixelRatioHook(reportedPixelRatio);
    }
    return handled;
}

void PlayerWindowWidget::paintEvent(QPaintEvent *event)
{
    // The hook runs first so the image is up to date before any pixel is read from it.
    runBeforePaintHook(backgroundImage_);
    const QImage &image = *backgroundImage_;
    const QSizeF imageSize = image.deviceIndependentSize();
    // Covering means the image's logical size reaches the widget's on both axes: a 275x116 image
    // covers a 275x116 window, a 20x20 one is tiled.
    const bool covers = !image.isNull() && imageSize.width() >= width() && imageSize.height() >= height();
    QPoint offset;
    QPaintDevice *target = redirected(&offset);
    // The row copy is tried only for a covering image; a smaller one must be tiled.
    if (!covers || !copyRowsOnto(target, offset, image, event->region())) {
        QPainter painter(this);
        // Qt leaves all of the window to this paint: a missing or translucent
        // skin goes over the plain window colour.
        if (image.isNull() || image.hasAlphaChannel())
            painter.fillRect(event->rect(), palette().window());
        const qreal ratio = image.devicePixelRatio();
        smoothWhenResampled(painter, *this, ratio);
        if (covers) {
            // The exposed part straight from the image, with no pixmap copy of it
            // (at 2x and 3x several megabytes).
            const QRect exposed = event->rect();
            painter.drawImage(QRectF(exposed), image,
                              QRectF(QPointF(exposed.topLeft()) * ratio, QSizeF(exposed.size()) * ratio));
        } else if (!image.isNull()) {
            // The pixmap is built once and kept until refreshBackground clears it.
            if (background_.isNull())
                background_ = QPixmap::fromImage(image);
            painter.drawTiledPixmap(rect(), background_);
        }
    }
    // Every paint wakes the main loop with an OtherEvent.
    queueOtherEvent(name_);
}

void PlayerWindowWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Noted even for the second press of a double-click, so a drag started from it grabs the
        // window where the press was.
        noteLeftPress(event->globalPosition().toPoint());
        if (!pressStartsDoubleClick(event))
            queueUiEvent(eventOf(EventKind::LeftPress, name_));
        return;
    }
    queueOtherEvent(name_);
}

void PlayerWindowWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        queueOtherEvent(name_);
        return;
    }
    // The label ignores the mouse, so its clicks land here; as a direct child its geometry is in
    // this window's coordinates.
    const bool overLabel = clickThroughLabel && clickThroughLabel->geometry().contains(event->position().toPoint());
    queueUiEvent(eventOf(EventKind::LeftDoubleClick, name_, overLabel ? clickThroughLabelName : Control::None));
}

void PlayerWindowWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a right release has its own kind; any other release wakes the loop as OtherEvent.
    queueUiEvent(eventOf(event->button() == Qt::RightButton ? EventKind::RightRelease : EventKind::OtherEvent, name_));
}

void PlayerWindowWidget::mouseMoveEvent(QMouseEvent *)
{
    // Any move ends a hand cursor set by setHandCursor.
    restoreArrowCursor();
    queueUiEvent(eventOf(EventKind::MouseMove, name_));
}

void PlayerWindowWidget::wheelEvent(QWheelEvent *)
{
    queueOtherEvent(name_);
}

void PlayerWindowWidget::keyPressEvent(QKeyEvent *)
{
    queueOtherEvent(name_);
}

void PlayerWindowWidget::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the window open; the main loop decides what a close request does.
    event->ignore();
    queueUiEvent(eventOf(EventKind::CloseRequest, name_));
}

void PlayerWindowWidget::moveEvent(QMoveEvent *)
{
    // The hook runs during Qt's dispatch of the move, before the OtherEvent is taken.
    if (movedHook)
        movedHook();
    queueOtherEvent(name_);
}

void PlayerWindowWidget::dragEnterEvent(QDragEnterEvent *event)
{
    // Both enter and move must accept, or Qt never delivers the drop.
    if (chooseLinkOrCopy(event))
        event->accept();
    else
        event->ignore();
}

void PlayerWindowWidget::dragMoveEvent(QDragMoveEvent *event)
{
    if (chooseLinkOrCopy(event))
        event->accept();
    else
        event->ignore();
}

void PlayerWindowWidget::dropEvent(QDropEvent *event)
{
    if (!chooseLinkOrCopy(event)) {
        event->ignore();
        return;
    }
    event->accept();
    UiEvent dropped = eventOf(EventKind::FilesDropped, name_);
    dropped.droppedText = droppedPaths(event->mimeData());
    queueUiEvent(std::move(dropped));
}

ImageControlWidget::ImageControlWidget(QWidget *parent, Window window, Control name)
    : QWidget(parent), window_(window), name_(name)
{
    setMouseTracking(true);
}

void ImageControlWidget::setImage(const QImage *image)
{
    // A null image is treated as no image.
    if (image && image->isNull())
        image = nullptr;
    const qint64 key = image ? image->cacheKey() : 0;
    // cacheKey changes whenever the image's pixels are altered, so the same image with the same
    // key has nothing new to show.
    if (image == image_ && key == shownImageKey_)
        return;
    // Recorded before diffing, so an alteration that leaves every pixel as it was still counts as
    // shown.
    shownImageKey_ = key;
    // The same image painted over in place: only the pixels that differ from
    // the copy of what Qt was last given need reach the screen.
    if (image && image == image_ && shownPixels_.size() == image->size() && shownPixels_.format() == image->format()) {
        const QRect changed = changedRect(*image);
        if (!changed.isEmpty())
            repaintSoon(this, logicalRectOf(changed, image->devicePixelRatio()));
        return;
    }
    showWholeImage(image);
}

void ImageControlWidget::showWholeImage(const QImage *image)
{
    const bool paintedInPlace = image && image == image_;
    image_ = image;
    const QSize logicalSize = image ? image->deviceIndependentSize().toSize() : QSize();
    // A null image leaves the control at its present size.
    if (image && logicalSize != size())
        resize(logicalSize);
    // An opaque image covers the whole control: Qt need not paint the skin under it first.
    setAttribute(Qt::WA_OpaquePaintEvent, image && !image->hasAlphaChannel());
    // Only an image that came back changed is copied: skin images never change.
    if (paintedInPlace)
        shownPixels_ = image->copy();
    else
        shownPixels_ = QImage();
    repaintSoon(this, rect());
}

// Returns the differing rectangle in device pixels, and copies the differing bytes into the
// snapshot so the next call compares against what is now shown.
QRect ImageControlWidget::changedRect(const QImage &image)
{
    const qsizetype stride = image.bytesPerLine();
    const uchar *now = image.constBits();
    // With equal strides one compare over the whole buffer settles the common case of no change.
    if (stride == shownPixels_.bytesPerLine() && std::memcmp(now, shownPixels_.constBits(), image.sizeInBytes()) == 0)
        return {};
    uchar *shown = shownPixels_.bits();
    const int depth = image.depth();
    // Only the bytes of pixels, without row padding: width 10 at depth 32 gives 40 bytes, at depth
    // 1 gives 2.
    const size_t rowBytes = (static_cast<size_t>(image.width()) * static_cast<size_t>(depth) + 7) / 8;
    int left = image.width(), right = -1, top = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const uchar *nowRow = now + y * stride;
        uchar *shownRow = shown + y * shownPixels_.bytesPerLine();
        if (std::memcmp(nowRow, shownRow, rowBytes) == 0)
            continue;
        size_t first = 0;
        while (first + 8 <= rowBytes && std::memcmp(nowRow + first, shownRow + first, 8) == 0)
            first += 8;
        // The row is known to differ, so this stops within it; the loop from the end stops
        // likewise.
        while (nowRow[first] == shownRow[first])
            ++first;
        size_t end = rowBytes;
        while (end >= first + 8 && std::memcmp(nowRow + end - 8, shownRow + end - 8, 8) == 0)
            end -= 8;
        while (nowRow[end - 1] == shownRow[end - 1])
            --end;
        const size_t last = end - 1;
        // Byte offsets become pixel columns: at depth 32, first byte 9 is column 2, and last byte
        // 13 gives (14*8-1)/32 = column 3.
        left = std::min(left, static_cast<int>(first * 8 / static_cast<size_t>(depth)));
        right = std::max(right, static_cast<int>(((last + 1) * 8 - 1) / static_cast<size_t>(depth)));
        if (top < 0)
            top = y;
        bottom = y;
        std::memcpy(shownRow + first, nowRow + first, last - first + 1);
    }
    if (top < 0)
        return {};
    // At depths below 8 the last byte can reach past the final column: width 10 at depth 1 with
    // last byte 1 gives 15, clamped to 9.
    return QRect(QPoint(left, top), QPoint(std::min(right, image.width() - 1), bottom));
}

void ImageControlWidget::paintEvent(QPaintEvent *event)
{
    // The control's own hook runs before the shared one, so it can bring the image up to date
    // first.
    if (beforePaint)
        beforePaint();
    runBeforePaintHook(image_);
    // With no image nothing is drawn.
    if (!image_)
        return;
    QPoint offset;
    QPaintDevice *target = redirected(&offset);
    if (copyRowsOnto(target, offset, *image_, event->region()))
        return;
    QPainter painter(this);
    const QRect exposed = event->rect();
    const qreal ratio = image_->devicePixelRatio();
    if (ratio == 1) {
        // At ratio 1 logical and device pixels coincide, so the exposed rectangle is drawn
        // straight from the same rectangle of the image.
        painter.drawImage(exposed.topLeft(), *image_, exposed);
        return;
    }
    smoothWhenResampled(painter, *this, ratio);
    const QRectF source(QPointF(exposed.topLeft()) * ratio, QSizeF(exposed.size()) * ratio);
    painter.drawImage(QRectF(exposed), *image_, source);
}

void ImageControlWidget::queueControlEvent(ControlSubType subType)
{
    queueUiEvent(eventOf(EventKind::ControlEvent, window_, name_, subType));
}

void ImageControlWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // The second press of a double-click queues nothing here; mouseDoubleClickEvent reports
        // it.
        if (pressStartsDoubleClick(event))
            return;
        noteLeftPress(event->globalPosition().toPoint());
        leftHeld_ = true;
        dragReported_ = false;
        // Kept in control coordinates as the start of the drag distance.
        leftPressPosition_ = event->position().toPoint();
        // The click is reported on the press, not on the release.
        queueControlEvent(ControlSubType::Click);
        return;
    }
    if (event->button() == Qt::RightButton)
        rightPressWasDoubleClick_ = false;
    queueOtherEvent(window_);
}

void ImageControlWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        leftHeld_ = true;
        dragReported_ = false;
        leftPressPosition_ = event->position().toPoint();
        queueUiEvent(eventOf(EventKind::LeftDoubleClick, window_, name_));
        queueControlEvent(ControlSubType::DoubleClick);
    } else if (event->button() == Qt::RightButton) {
        // Marks the press so that the following release does not also report a right click.
        rightPressWasDoubleClick_ = true;
        queueControlEvent(ControlSubType::RightDoubleClick);
    } else {
        queueOtherEvent(window_);
    }
}

void ImageControlWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        leftHeld_ = false;
        queueOtherEvent(window_);
        return;
    }
    if (event->button() != Qt::RightButton) {
        queueOtherEvent(window_);
        return;
    }
    queueUiEvent(eventOf(EventKind::RightRelease, window_));
    // A right click needs the release inside the control and a press that was not part of a
    // double-click.
    if (rect().contains(event->position().toPoint()) && !rightPressWasDoubleClick_)
        queueControlEvent(ControlSubType::RightClick);
    rightPressWasDoubleClick_ = false;
}

void ImageControlWidget::mouseMoveEvent(QMouseEvent *event)
{
    restoreArrowCursor();
    queueUiEvent(eventOf(EventKind::MouseMove, window_));
    // Reported once per press: with a start distance of 10, a press at (5,5) moving to (9,12)
    // gives 4+7 = 11 and starts the drag.
    if (leftHeld_ && !dragReported_ && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - leftPressPosition_).manhattanLength() >= QApplication::startDragDistance()) {
        dragReported_ = true;
        queueControlEvent(ControlSubType::DragStart);
    }
}

PlaylistBoxWidget::PlaylistBoxWidget(QWidget *parent, Window window) : QListWidget(parent), window_(window)
{
    setMouseTracking(true);
    // The list's mouse events arrive through its viewport, which needs tracking of its own.
    viewport()->setMouseTracking(true);
}

void PlaylistBoxWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        queueOtherEvent(window_);
        return;
    }
    noteLeftPress(event->globalPosition().toPoint());
    // The base class handles the press first, so the selection has moved before LeftPress is
    // queued and playlistBoxSelectedRow already answers with the new row.
    QListWidget::mousePressEvent(event);
    if (!pressStartsDoubleClick(event))
        queueUiEvent(eventOf(EventKind::LeftPress, window_));
}

void PlaylistBoxWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        queueOtherEvent(window_);
        return;
    }
    // The base class runs first so the double-clicked row is current when the event is handled.
    QListWidget::mouseDoubleClickEvent(event);
    queueUiEvent(eventOf(EventKind::LeftDoubleClick, window_, Control::PlaylistBox));
}

void PlaylistBoxWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // Only the left release reaches the base class.
    if (event->button() == Qt::LeftButton)
        QListWidget::mouseReleaseEvent(event);
    queueUiEvent(
        eventOf(event->button() == Qt::RightButton ? EventKind::RightRelease : EventKind::OtherEvent, window_));
}

void PlaylistBoxWidget::mouseMoveEvent(QMouseEvent *event)
{
    QListWidget::mouseMoveEvent(event);
    restoreArrowCursor();
    queueUiEvent(eventOf(EventKind::MouseMove, window_));
}
