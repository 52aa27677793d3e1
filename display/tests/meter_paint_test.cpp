// The meters on their real canvases: needle pixels, clipping, the cap over the foot,
// and the dark face drawn on or beside the lit one.
#include <gtest/gtest.h>

#include <QRect>
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/player_state.h"
#include "display/displays.h"

namespace {

// Foot of every needle. Each test treats a needle as the straight line from this point to its tip.
constexpr QPoint kPivot{52, 61};
// Columns 24 to 80 and rows 40 to 60, where the cap image is painted. The needle checks skip this
// area because the cap hides whatever the needle drew there.
const QRect kCapArea{24, 40, 57, 21};
// Colours are compared through rgbAt with the alpha byte masked off, so white is the 24-bit value.
constexpr QRgb kWhite = 0xFFFFFFu;
// Offset far past the right edge, so no column shows the dark face
// (DarkFaceCoversTheLitOneOrLiesBesideIt expects column 105 as the first dark one) and the lit
// face fills the canvas.
constexpr int kDarkFaceAside = 1000;

QRgb rgbAt(const QImage &image, int x, int y)
{
    // Masking alpha keeps comparisons between images of different formats down to colour alone.
    return image.pixel(x, y) & 0xFFFFFFu;
}

// What the face shows at a pixel for a dark face drawn at darkX over the lit one.
QRgb faceAt(int x, int y, int darkX)
{
    const QImage &lit = skinImage(SkinImage::MeterFaceLit);
    const QImage &dark = skinImage(SkinImage::MeterFaceDark);
    // The dark face covers columns darkX to darkX + width - 1, sampled from its own column 0. For
    // example, darkX 50 and x 60 read dark pixel (10, y); everything else reads the lit face.
    if (x >= darkX && x - darkX < dark.width())
        return rgbAt(dark, x - darkX, y);
    return rgbAt(lit, x, y);
}

// Always paints the left meter and returns the shared canvas by reference, so the next call
// repaints the image an earlier caller still holds.
const QImage &paintedMeter(NeedleTip tip, int darkFaceOffset)
{
    paintMeter(Canvas::LeftMeterCanvas, Control::LeftMeterView, tip, darkFaceOffset);
    return canvas(Canvas::LeftMeterCanvas);
}

// Pixels outside the cap that the needle changed from the face.
std::vector<QPoint> needlePixels(const QImage &meter, int darkX)
{
    std::vector<QPoint> pixels;
    // Callers pass a darkX at or past the last column, so faceAt always answers with the lit face
    // and any difference is the needle.
    for (int y = 0; y < meter.height(); ++y)
        for (int x = 0; x < meter.width(); ++x)
            if (!kCapArea.contains(x, y) && rgbAt(meter, x, y) != faceAt(x, y, darkX))
                pixels.push_back({x, y});
    return pixels;
}

struct TipCase {
    NeedleTip tip;
    const char *what;
};
// With row = 40 - lift, {105, -5} ends at (105, 45), one column past the edge, and {149, -73} ends
// at (149, 113). "steep" at (60, 10) has a taller rise than run, so it exercises stepping along y.
const TipCase kTipCases[] = {
    {{5, 5}, "rest"},
    {{3, 3}, "off"},
    {{91, 9}, "full scale"},
    {{46, 25}, "top of arc"},
    {{11, 9}, "low"},
    {{52, 25}, "straight up"},
    {{60, 30}, "steep"},
    {{100, 0}, "row 40"},
    {{105, -5}, "beyond the right edge"},
    {{110, -11}, "clipped"},
    {{149, -73}, "below the canvas"},
};

TEST(MeterNeedle, OnePixelLineFromPivotToTipClippedToTheCanvas)
{
    for (const TipCase &tipCase : kTipCases) {
        SCOPED_TRACE(tipCase.what);
        const QImage &meter = paintedMeter(tipCase.tip, kDarkFaceAside);
        // Lift counts upward from row 40, so lift 0 is row 40 and lift 25 is row 15.
        const QPoint tip{tipCase.tip.x, 40 - tipCase.tip.lift};
        const int dx = tip.x() - kPivot.x(), dy = tip.y() - kPivot.y();
        // The long axis drives the stepping. For example, rest ends at (5, 35): dx = -47, dy =
        // -26, so the line steps along x.
        const bool alongX = std::abs(dx) >= std::abs(dy);

        // The dark face is pushed past the width, so a pixel differing from the lit face is a
        // needle pixel.
        for (const QPoint &pixel : needlePixels(meter, meter.width())) {
            EXPECT_EQ(rgbAt(meter, pixel.x(), pixel.y()), kWhite) << pixel.x() << "," << pixel.y();
            // On the ideal line to within half a pixel across it, and between the end points.
            const double major = alongX ? pixel.x() - kPivot.x() : pixel.y() - kPivot.y();
            const double minor = alongX ? pixel.y() - kPivot.y() : pixel.x() - kPivot.x();
            const double slope = alongX ? double(dy) / dx : double(dx) / dy;
            EXPECT_LE(std::abs(minor - major * slope), 0.5 + 1e-9) << pixel.x() << "," << pixel.y();
            // No pixel lies past the tip, and the sign check keeps every pixel on the tip's side
            // of the pivot.
            EXPECT_LE(std::abs(major), std::abs(alongX ? dx : dy)) << pixel.x() << "," << pixel.y();
            EXPECT_GE(major * (alongX ? dx : dy), 0) << pixel.x() << "," << pixel.y();
        }

        // Exactly one pixel for every step along the long axis where the line is visible.
        const int steps = std::abs(alongX ? dx : dy);
        for (int step = 0; step <= steps; ++step) {
            // Ideal short-axis offset at this step. For "steep", dx = 8 and dy = -51, so step 10
            // gives 10 × 8 / 51 ≈ 1.57, and the candidates are offsets 2 only.
            const double exactMinor = step * (alongX ? double(dy) / std::abs(dx) : double(dx) / std::abs(dy));
            const int sign = (alongX ? dx : dy) < 0 ? -1 : 1;
            int visibleCandidates = 0, candidates = 0, lit = 0;
            // Offsets within half a pixel of the ideal. An exact half gives two candidates, and at
            // most one of them may be lit.
            for (int minor = int(std::floor(exactMinor - 0.5)); minor <= int(std::ceil(exactMinor + 0.5)); ++minor) {
                if (std::abs(minor - exactMinor) > 0.5 + 1e-9)
                    continue;
                ++candidates;
                const int x = alongX ? kPivot.x() + sign * step : kPivot.x() + minor;
                const int y = alongX ? kPivot.y() + minor : kPivot.y() + sign * step;
                // Candidates off the canvas or under the cap cannot show the needle.
                if (x < 0 || y < 0 || x >= meter.width() || y >= meter.height() || kCapArea.contains(x, y))
                    continue;
                ++visibleCandidates;
                // A face pixel that is already white cannot show the needle, so it is not counted
                // as lit.
                if (rgbAt(meter, x, y) == kWhite && faceAt(x, y, meter.width()) != kWhite)
                    ++lit;
            }
            EXPECT_LE(lit, 1) << "step " << step;
            // A step is required to light a pixel only when every candidate is visible. Steps near
            // the edge or the cap may show nothing.
            if (visibleCandidates == candidates && candidates > 0) {
                EXPECT_EQ(lit, 1) << "step " << step;
            }
        }

        // The tip pixel itself must be drawn whenever it lies on the canvas outside the cap.
        if (QRect(0, 0, meter.width(), meter.height()).contains(tip) && !kCapArea.contains(tip)) {
            EXPECT_EQ(rgbAt(meter, tip.x(), tip.y()), kWhite);
        }
    }
}

// Mean grey of the 2 x 2 device pixels that stand for logical pixel `at`.
int blockGrey(const QImage &twice, QPoint at)
{
    // At device pixel ratio 2, logical pixel (x, y) covers device pixels 2x to 2x+1 and 2y to
    // 2y+1. Their qGray values are averaged with integer division.
    int sum = 0;
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx)
            sum += qGray(twice.pixel(at.x() * 2 + dx, at.y() * 2 + dy));
    return sum / 4;
}

// At 2x the needle runs between the same pixel centres: tip and foot light the blocks at
// twice their 1x coordinates, nothing lies beyond the tip, and slanted needles are smoothed.
TEST(MeterNeedle, AtTwiceTheResolutionTipAndFootLandOnTwiceTheirCoordinates)
{
    // One row taller than the canvas, so the foot (52, 61) lies on the image.
    const QRect logical(0, 0, kMeterCanvasSize.width, kMeterCanvasSize.height + 1);
    for (const TipCase &tipCase : kTipCases) {
        SCOPED_TRACE(tipCase.what);
        // drawNeedle is called directly on black images, with no face or cap. The 2x image gets
        // device pixel ratio 2, so both take the same logical coordinates.
        QImage once(logical.size(), QImage::Format_RGB32), twice(logical.size() * 2, QImage::Format_RGB32);
        twice.setDevicePixelRatio(2);
        once.fill(Qt::black);
        twice.fill(Qt::black);
        drawNeedle(once, tipCase.tip);
        drawNeedle(twice, tipCase.tip);

        const QPoint tip{tipCase.tip.x, 40 - tipCase.tip.lift};
        for (const QPoint &end : {kPivot, tip}) {
            if (!logical.contains(end))
                continue;
            // The 1x end pixels are pure white. At 2x a mean of 160 allows smoothing to dim the
            // end blocks.
            EXPECT_EQ(rgbAt(once, end.x(), end.y()), kWhite) << end.x() << "," << end.y();
            EXPECT_GE(blockGrey(twice, end), 160) << end.x() << "," << end.y();
        }
        // Unit vector from the pivot toward the tip. Straight up gives (0, -1), so beyond is (52,
        // 12.5) before rounding to a pixel.
        const QPointF along = QPointF(tip - kPivot) / std::hypot(tip.x() - kPivot.x(), tip.y() - kPivot.y());
        const QPoint beyond = (QPointF(tip) + along * 2.5).toPoint();
        if (logical.contains(beyond)) {
            // A near-black block 2.5 pixels past the tip shows the 2x line stops at the tip.
            EXPECT_LE(blockGrey(twice, beyond), 8) << beyond.x() << "," << beyond.y();
        }
        int partlyLit = 0;
        for (int y = 0; y < twice.height(); ++y)
            for (int x = 0; x < twice.width(); ++x)
                partlyLit += qGray(twice.pixel(x, y)) % 255 != 0;
        const bool slanted = tip.x() != kPivot.x() && tip.y() != kPivot.y();
        // Slanted needles must leave some grey. Vertical or horizontal ones, such as straight up,
        // must leave only black and white.
        EXPECT_EQ(partlyLit > 0, slanted);
    }
}

TEST(MeterNeedle, TipsOffTheCanvasDrawOnlyWhatLiesOnIt)
{
    // Passing 105 as darkX keeps every column on the lit face. For this tip, (149, 113), nothing
    // is expected on the canvas.
    EXPECT_TRUE(needlePixels(paintedMeter({149, -73}, kDarkFaceAside), 105).empty());
    // The tip at (105, 45) is one column beyond the edge; the line ends in column 104.
    const std::vector<QPoint> clipped = needlePixels(paintedMeter({105, -5}, kDarkFaceAside), 105);
    // ASSERT rather than EXPECT, so that rightmost is never read from an empty set.
    ASSERT_FALSE(clipped.empty());
    int rightmost = 0;
    for (const QPoint &pixel : clipped)
        rightmost = std::max(rightmost, pixel.x());
    EXPECT_EQ(rightmost, 104);

    // Tips at the ends of the 32-bit range cost no more than the canvas and stay on it.
    const NeedleTip extremes[] = {{2147483647, -2147483647 - 1}, {-2147483647 - 1, 2147483647},
                                  {2147483647, 2147483647},      {-2147483647 - 1, -2147483647 - 1},
                                  {52, -2147483647 - 1},         {-2147483647 - 1, 21}};
    // A bound of 105 pixels holds these tips to a drawing no larger than the canvas, however far
    // off its ends lie.
    for (const NeedleTip &tip : extremes) {
        const std::vector<QPoint> pixels = needlePixels(paintedMeter(tip, kDarkFaceAside), 105);
        EXPECT_LE(pixels.size(), 105u) << tip.x << "," << tip.lift;
    }
}

TEST(MeterFace, CapCoversTheFootOfEveryNeedle)
{
    const QImage &cap = skinImage(SkinImage::MeterCap);
    // The cap image must be exactly the area compared below, so the loop indices map one to one.
    ASSERT_EQ(cap.size(), kCapArea.size());
    for (const TipCase &tipCase : kTipCases) {
        SCOPED_TRACE(tipCase.what);
        // With the dark face on and off, every pixel of the area must equal the cap. Any needle
        // pixel there shows through as a difference.
        for (int darkX : {0, kDarkFaceAside}) {
            const QImage &meter = paintedMeter(tipCase.tip, darkX);
            int differing = 0;
            for (int y = 0; y < cap.height(); ++y)
                for (int x = 0; x < cap.width(); ++x)
                    if (rgbAt(meter, kCapArea.x() + x, kCapArea.y() + y) != rgbAt(cap, x, y))
                        ++differing;
            EXPECT_EQ(differing, 0);
        }
    }
}

TEST(MeterFace, DarkFaceCoversTheLitOneOrLiesBesideIt)
{
    const struct {
        int darkFaceOffset;
        int firstDarkColumn;
    } cases[] = {{0, 0}, {kDarkFaceAside, 105}, {50, 50}, {-2147483647 - 1, 105}, {2147483647, 105}};
    for (const auto &faceCase : cases) {
        SCOPED_TRACE(faceCase.darkFaceOffset);
        // The "off" tip ends at (3, 37), so the needle covers little of the face.
        const QImage &meter = paintedMeter({3, 3}, faceCase.darkFaceOffset);
        int litShown = 0, darkShown = 0, other = 0;
        for (int y = 0; y < meter.height(); ++y)
            for (int x = 0; x < meter.width(); ++x) {
                if (kCapArea.contains(x, y))
                    continue;
                const QRgb shown = rgbAt(meter, x, y);
                // White pixels may be needle, so they are skipped rather than matched to a face.
                if (shown == kWhite)
                    continue;
                const bool darkHere = x >= faceCase.firstDarkColumn;
                const QImage &face = skinImage(darkHere ? SkinImage::MeterFaceDark : SkinImage::MeterFaceLit);
                // darkHere is false throughout whenever firstDarkColumn is 105. The x - offset
                // subtraction is therefore only made for offsets 0 and 50.
                if (shown == rgbAt(face, darkHere ? x - faceCase.darkFaceOffset : x, y)) {
                    (darkHere ? darkShown : litShown)++;
                } else {
                    ++other;
                }
            }
        EXPECT_EQ(other, 0);
        // The lit face must appear exactly when the dark face starts after column 0. The dark face
        // must appear exactly when it starts before column 105.
        EXPECT_EQ(litShown > 0, faceCase.firstDarkColumn > 0);
        EXPECT_EQ(darkShown > 0, faceCase.firstDarkColumn < 105);
    }
}

TEST(MeterTick, StoppedStreamKeepsTheNeedlesAndTheTickDrawsThem)
{
    player.stream = 0;
    player.darkFaceOffset = kDarkFaceAside;
    player.leftNeedleX = 91;
    player.leftNeedleLift = 9;
    player.rightNeedleX = 5;
    player.rightNeedleLift = 5;
    // With stream 0 the tick must keep the stored tips and still paint both canvases from them.
    // The left tip is (91, 31) and the right tip is (5, 35).
    displayTick();
    EXPECT_EQ(player.leftNeedleX, 91);
    EXPECT_EQ(player.rightNeedleLift, 5);
    EXPECT_EQ(rgbAt(canvas(Canvas::LeftMeterCanvas), 91, 31), kWhite);
    EXPECT_EQ(rgbAt(canvas(Canvas::RightMeterCanvas), 5, 35), kWhite);
    // The right canvas lacks the left needle, so each canvas is painted from its own needle.
    EXPECT_NE(rgbAt(canvas(Canvas::RightMeterCanvas), 91, 31), kWhite);
    // Lit faces: away from needle and cap the canvas shows MeterFaceLit.
    EXPECT_EQ(rgbAt(canvas(Canvas::RightMeterCanvas), 100, 5), faceAt(100, 5, kDarkFaceAside));

    player.darkFaceOffset = 0;
    player.leftNeedleX = player.leftNeedleLift = player.rightNeedleX = player.rightNeedleLift = 3;
    // With offset 0 both canvases are expected to show the dark face at (100, 5), and the "off"
    // tip at (3, 37).
    displayTick();
    for (Canvas meter : {Canvas::LeftMeterCanvas, Canvas::RightMeterCanvas}) {
        EXPECT_EQ(rgbAt(canvas(meter), 3, 37), kWhite);
        EXPECT_EQ(rgbAt(canvas(meter), 100, 5), faceAt(100, 5, 0));
    }
}

} // namespace
