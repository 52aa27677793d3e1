// The two VU meters. Each tick paints a meter afresh: the lit face, the dark face at
// darkFaceOffset (over the lit one when the power is off, far to the right when it is
// on), a one-pixel white needle from the pivot below the last row to the tip, and the
// cap that hides the needle's foot. At 1x the needle is set pixel by pixel so that both
// end points belong to it and nothing is blended or anti-aliased. On a canvas of a
// higher pixel ratio it is one logical pixel wide between the same pixel centres,
// anti-aliased: its core is then still solid white, and smoothing its edges turns the
// half-pixel stair steps, which would still show at 2x, into a straight needle.
#include "display/displays.h"

#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/toolkit.h"

namespace {

struct MeterGeometry {
    int pivotX, pivotY;
    int tipBaseRow; // a tip stands `lift` rows above it
    int capX, capY;
};
constexpr MeterGeometry kMeterGeometry{52, 61, 40, 24, 40};
constexpr QRgb kNeedleColour = qRgb(255, 255, 255);

// step * delta / steps rounded to the nearest integer, halves up; in 128 bits because
// tips far outside the canvas make the product exceed 64 bits.
int64_t roundedShare(int64_t step, int64_t delta, int64_t steps)
{
    const __int128 twice = __int128{2} * step * delta + steps;
    const __int128 doubled = __int128{2} * steps;
    const __int128 floored = twice >= 0 ? twice / doubled : -((-twice + doubled - 1) / doubled);
    return static_cast<int64_t>(floored);
}

// The pixels of the line from (x0, y0) to (x1, y1) that lie on the image: one pixel per
// step along the longer axis, the other coordinate rounded to the nearest pixel. Only
// the steps whose long-axis coordinate falls on the image are visited, so a tip far
// outside costs nothing.
template <typename ColourAt>
void drawClippedLine(QImage &image, int64_t x0, int64_t y0, int64_t x1, int64_t y1, ColourAt colourAt)
{
    const int64_t dx = x1 - x0, dy = y1 - y0;
    const bool alongX = std::llabs(dx) >= std::llabs(dy);
    const int64_t longStart = alongX ? x0 : y0;
    const int64_t longDelta = alongX ? dx : dy;
    const int64_t shortStart = alongX ? y0 : x0;
    const int64_t shortDelta = alongX ? dy : dx;
    const int64_t longLimit = alongX ? image.width() : image.height();
    const int64_t shortLimit = alongX ? image.height() : image.width();
    const int64_t steps = std::llabs(longDelta);
    const int64_t direction = longDelta < 0 ? -1 : 1;

    for (int64_t longCoordinate = 0; longCoordinate < longLimit; ++longCoordinate) {
        const int64_t step = (longCoordinate - longStart) * direction;
        if (step < 0 || step > steps)
            continue;
        const int64_t shortCoordinate = steps == 0 ? shortStart : shortStart + roundedShare(step, shortDelta, steps);
        if (shortCoordinate < 0 || shortCoordinate >= shortLimit)
            continue;
        const int x = static_cast<int>(alongX ? longCoordinate : shortCoordinate);
        const int y = static_cast<int>(alongX ? shortCoordinate : longCoordinate);
        image.setPixel(x, y, colourAt(x, y));
    }
}

// Clips the segment to `box` (Liang-Barsky); false when nothing of it lies inside.
bool clipSegment(QPointF &from, QPointF &to, const QRectF &box)
{
    const double dx = to.x() - from.x(), dy = to.y() - from.y();
    double enter = 0, leave = 1;
    const double p[] = {-dx, dx, -dy, dy};
    const double q[] = {from.x() - box.left(), box.right() - from.x(), from.y() - box.top(), box.bottom() - from.y()};
    for (int side = 0; side < 4; ++side) {
        if (p[side] == 0) {
            if (q[side] < 0)
                return false;
            continue;
        }
        const double t = q[side] / p[side];
        if (p[side] < 0)
            enter = std::max(enter, t);
        else
            leave = std::min(leave, t);
    }
    if (enter > leave)
        return false;
    const QPointF start = from;
    from = start + QPointF(dx, dy) * enter;
    to = start + QPointF(dx, dy) * leave;
    return true;
}

void drawSmoothLine(QImage &image, int64_t x0, int64_t y0, int64_t x1, int64_t y1, QRgb colour)
{
    // Pixel centres, clipped a little outside the canvas so far tips cost nothing.
    QPointF from(static_cast<double>(x0) + 0.5, static_cast<double>(y0) + 0.5);
    QPointF to(static_cast<double>(x1) + 0.5, static_cast<double>(y1) + 0.5);
    const QSizeF logical = image.deviceIndependentSize();
    if (!clipSegment(from, to, QRectF(QPointF(-2, -2), logical + QSizeF(4, 4))))
        return;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgb(colour), 1.0, Qt::SolidLine, Qt::SquareCap));
    painter.drawLine(from, to);
}

struct MeterInputs {
    NeedleTip tip;
    int32_t darkFaceOffset;
    bool operator==(const MeterInputs &) const = default;
};

LastPainted<MeterInputs> &lastPainted(Canvas meterCanvas)
{
    static LastPainted<MeterInputs> left, right;
    return meterCanvas == Canvas::LeftMeterCanvas ? left : right;
}

// The two faces as they stand at darkX, painted once per offset: the offset only moves
// while the power switches, and the needle moves on nearly every tick in between. At 1x
// the cap is painted in too, once over the faces and once over a canvas of the needle's
// colour, so that a needle pixel under the cap takes the second's pixel: what painting the
// cap over the needle would give. Null where the lit face does not cover the canvas by itself.
struct MeterFace {
    int darkX = 0;
    qint64 litKey = 0, darkKey = 0, capKey = 0;
    QImage faces;
    QImage withCap, capOverNeedle; // null above 1x
    QRect capRect;
};

// The lit face, and the dark one over it at darkX.
void paintFaces(QImage &image, int darkX)
{
    QPainter painter(&image);
    painter.drawImage(0, 0, skinImage(SkinImage::MeterFaceLit));
    painter.drawImage(darkX, 0, skinImage(SkinImage::MeterFaceDark));
}

void paintCap(QImage &image)
{
    QPainter painter(&image);
    painter.drawImage(kMeterGeometry.capX, kMeterGeometry.capY, skinImage(SkinImage::MeterCap));
}

const MeterFace *meterFace(const QImage &meter, int darkX)
{
    static MeterFace face;
    const QImage &lit = skinImage(SkinImage::MeterFaceLit);
    const QImage &dark = skinImage(SkinImage::MeterFaceDark);
    const QImage &cap = skinImage(SkinImage::MeterCap);
    if (lit.hasAlphaChannel() || lit.size() != meter.size() || meter.format() != QImage::Format_RGB32)
        return nullptr;
    if (face.faces.isNull() || face.darkX != darkX || face.litKey != lit.cacheKey() ||
        face.darkKey != dark.cacheKey() || face.capKey != cap.cacheKey() || face.faces.size() != meter.size() ||
        face.faces.devicePixelRatio() != meter.devicePixelRatio()) {
        face.faces = QImage(meter.size(), meter.format());
        face.faces.setDevicePixelRatio(meter.devicePixelRatio());
        paintFaces(face.faces, darkX);
        face.withCap = QImage();
        face.capOverNeedle = QImage();
        if (meter.devicePixelRatio() == 1) {
            face.withCap = face.faces.copy();
            paintCap(face.withCap);
            face.capOverNeedle = QImage(meter.size(), meter.format());
            face.capOverNeedle.fill(kNeedleColour);
            paintCap(face.capOverNeedle);
            face.capRect = QRect(QPoint(kMeterGeometry.capX, kMeterGeometry.capY), cap.size()) & meter.rect();
        }
        face.darkX = darkX;
        face.litKey = lit.cacheKey();
        face.darkKey = dark.cacheKey();
        face.capKey = cap.cacheKey();
    }
    return &face;
}

} // namespace

void drawNeedle(QImage &meterCanvas, NeedleTip tip)
{
    const int64_t tipY = int64_t{kMeterGeometry.tipBaseRow} - tip.lift;
    if (meterCanvas.devicePixelRatio() == 1)
        drawClippedLine(meterCanvas, kMeterGeometry.pivotX, kMeterGeometry.pivotY, tip.x, tipY,
                        [](int, int) { return kNeedleColour; });
    else
        drawSmoothLine(meterCanvas, kMeterGeometry.pivotX, kMeterGeometry.pivotY, tip.x, tipY, kNeedleColour);
}

void paintMeter(Canvas meterCanvas, Control meterView, NeedleTip tip, int32_t darkFaceOffset)
{
    QImage &meter = canvas(meterCanvas);
    const MeterInputs inputs{tip, darkFaceOffset};
    LastPainted<MeterInputs> &last = lastPainted(meterCanvas);
    if (!last.needsPainting(meter, inputs)) {
        setControlImage(meterView, &meter);
        return;
    }
    // Any offset beyond the canvas width paints nothing, like 1000 does.
    const int darkX = std::clamp<int32_t>(darkFaceOffset, -kMeterCanvasSize.width, kMeterCanvasSize.width);
    const MeterFace *face = meterFace(meter, darkX);
    if (face && !face->withCap.isNull()) {
        // Two copies instead of three paintings: the faces with the cap, then the needle,
        // whose pixels under the cap show the cap as painted over it.
        std::memcpy(meter.bits(), face->withCap.constBits(), static_cast<size_t>(meter.sizeInBytes()));
        const int64_t tipY = int64_t{kMeterGeometry.tipBaseRow} - tip.lift;
        drawClippedLine(meter, kMeterGeometry.pivotX, kMeterGeometry.pivotY, tip.x, tipY, [face](int x, int y) {
            if (!face->capRect.contains(x, y))
                return kNeedleColour;
            return reinterpret_cast<const QRgb *>(face->capOverNeedle.constScanLine(y))[x];
        });
    } else {
        if (face)
            std::memcpy(meter.bits(), face->faces.constBits(), static_cast<size_t>(meter.sizeInBytes()));
        else
            paintFaces(meter, darkX);
        drawNeedle(meter, tip);
        paintCap(meter);
    }
    last.remember(meter, inputs);
    setControlImage(meterView, &meter);
}
