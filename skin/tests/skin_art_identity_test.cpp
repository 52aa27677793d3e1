// The pixel relations between skin images that make controls blend into the
// panels: lit lettering over printed lettering, the LCD and ticker slices,
// the meter cap, the knob over the printed knob, and the two glows. Each holds
// in every set, with its rectangles scaled: s below is the set's scale, and
// pixel loops run over the set's own (device) pixels.
#include "skin/tests/skin_expectations.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// A lit image may differ from "printed region, grey turned blue" in at most
// this many pixels.
constexpr int kMaxStrayPixels = 2;

// Fixture run once per skin set, with the scale as the parameter. The suite loads the skin once,
// and each test switches to its own scale before it runs. s is set from GetParam() when the
// fixture is constructed, so it can already be read in SetUp.
class SkinArt : public testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() { LoadSkin(); }
    // Switches back to the 1x set so that tests run after this suite find unscaled images again.
    static void TearDownTestSuite() { useSkinScale(1); }
    void SetUp() override
    {
        useSkinScale(GetParam());
        // Confirms that the switch took effect before any pixel is compared. The panel check is a
        // second proof: its 400x200 logical size must appear as 1200x600 device pixels at 3x.
        ASSERT_EQ(skinScale(), s);
        ASSERT_EQ(main().size(), QSize(400, 200) * s);
    }
    static const QImage &main() { return skinImage(SkinImage::MainBackground); }
    // Multiplies every component, so the logical rectangle (24, 11, 352, 49) becomes (48, 22, 704,
    // 98) at 2x.
    static QRect scaled(int x, int y, int width, int height, int s) { return {x * s, y * s, width * s, height * s}; }
    // A device pixel's centre in logical pixels.
    double logical(int device) const { return (device + 0.5) / s; }

    const int s = GetParam();
};

// Names the instances 1x, 2x and 3x.
INSTANTIATE_TEST_SUITE_P(EverySet, SkinArt, testing::Values(1, 2, 3),
                         [](const testing::TestParamInfo<int> &info) { return std::to_string(info.param) + "x"; });

TEST_P(SkinArt, EveryImageIsItsLogicalSizeTimesTheScale)
{
    for (const ExpectedImage &expected : kExpectedImages) {
        const QImage &image = skinImage(expected.name);
        EXPECT_EQ(image.size(), QSize(expected.width, expected.height) * s) << int(expected.name);
        // The device size is the logical size times s, while the device-independent size stays
        // logical, so each image's pixel ratio must equal s.
        EXPECT_EQ(image.deviceIndependentSize(), QSizeF(expected.width, expected.height)) << int(expected.name);
        EXPECT_EQ(image.hasAlphaChannel(), expected.alpha) << int(expected.name);
    }
}

TEST_P(SkinArt, LcdAndTickerBackgroundsAreExactSlicesOfThePanel)
{
    const QImage &playlist = skinImage(SkinImage::PlaylistBackground);
    const QImage &lcd = skinImage(SkinImage::LcdBackground);
    // Both comparisons need exact pixel equality. The ticker lies at (40, 10) inside the LCD, and
    // the LCD lies at (24, 11) inside the playlist, so the ticker starts at logical (64, 21) of
    // the playlist.
    EXPECT_TRUE(lcd == playlist.copy(scaled(24, 11, 352, 49, s)));
    EXPECT_TRUE(skinImage(SkinImage::TickerBackground) == lcd.copy(scaled(40, 10, 273, 12, s)));
}

TEST_P(SkinArt, TickerStripRunsFromDarkReddishBrownToBrightOrange)
{
    const QImage &ticker = skinImage(SkinImage::TickerBackground);
    // Starting at -1 lets the first row pass the strictly-rising check.
    int previousBrightness = -1;
    // Stepping by s samples one device row per logical row, down the middle column. Brightness
    // must rise strictly from row to row, and red > green > blue must hold in every row.
    for (int y = 0; y < ticker.height(); y += s) {
        const QRgb p = ticker.pixel(ticker.width() / 2, y);
        const int brightness = qRed(p) + qGreen(p) + qBlue(p);
        EXPECT_GT(brightness, previousBrightness) << "row " << y;
        EXPECT_GT(qRed(p), qGreen(p));
        EXPECT_GT(qGreen(p), qBlue(p));
        previousBrightness = brightness;
    }
    // The top row's red stays below 128 and the bottom row's red is above 224, which fixes where
    // the ramp starts and ends.
    EXPECT_LT(qRed(ticker.pixel(0, 0)), 128);
    EXPECT_GT(qRed(ticker.pixel(0, ticker.height() - 1)), 224);
}

TEST_P(SkinArt, MeterCapIsThePlateRegionOfTheLitFaceWithOrangeUpperCorners)
{
    const QImage &cap = skinImage(SkinImage::MeterCap);
    EXPECT_TRUE(cap == skinImage(SkinImage::MeterFaceLit).copy(scaled(24, 40, 57, 21, s)));
    // Counts a pixel as orange when red is above 150 and exceeds blue by more than 80. Only the
    // two upper corners may pass; the top middle and the lower left must fail.
    auto orange = [](QRgb p) { return qRed(p) > 150 && qRed(p) > qBlue(p) + 80; };
    EXPECT_TRUE(orange(cap.pixel(0, 0)));
    EXPECT_TRUE(orange(cap.pixel(cap.width() - 1, 0)));
    EXPECT_FALSE(orange(cap.pixel(cap.width() / 2, 0)));
    EXPECT_FALSE(orange(cap.pixel(0, cap.height() - 1)));
}

TEST_P(SkinArt, MeterWindowsOfThePanelShowTheLitFace)
{
    const QImage &face = skinImage(SkinImage::MeterFaceLit);
    // face.size() is already in device pixels, so only the logical corners (10, 10) and (120, 10)
    // are scaled.
    EXPECT_TRUE(main().copy(QRect(QPoint(10, 10) * s, face.size())) == face);
    EXPECT_TRUE(main().copy(QRect(QPoint(120, 10) * s, face.size())) == face);
}

TEST_P(SkinArt, LitImagesAreThePrintedLetteringTurnedBlue)
{
    // For each control, the expected image is the printed region with every pixel of exactly
    // kLetteringGrey replaced by kLitBlue, compared by RGB only. stray counts mismatches, blue
    // shows that lettering is present, and neitherBlackNorBlue keeps the lit image to two colours.
    // The limits grow with s * s because one logical pixel covers s * s device pixels: at 2x at
    // most 8 strays and at least 32 blue pixels.
    for (const LitPlacement &placement : kLitPlacements) {
        SCOPED_TRACE(placement.what);
        const QImage &lit = skinImage(placement.image);
        const QImage printed = main().copy(QRect(placement.at * s, lit.size()));
        int stray = 0, blue = 0, neitherBlackNorBlue = 0;
        for (int y = 0; y < lit.height(); ++y) {
            for (int x = 0; x < lit.width(); ++x) {
                const QRgb under = rgbOnly(printed.pixel(x, y));
                const QRgb expected = under == rgbOnly(kLetteringGrey) ? rgbOnly(kLitBlue) : under;
                const QRgb shown = rgbOnly(lit.pixel(x, y));
                stray += shown != expected;
                blue += shown == rgbOnly(kLitBlue);
                neitherBlackNorBlue += shown != rgbOnly(kLitBlue) && shown != rgbOnly(asQRgb(kPanelBlack));
            }
        }
        EXPECT_LE(stray, kMaxStrayPixels * s * s);
        EXPECT_LE(neitherBlackNorBlue, kMaxStrayPixels * s * s);
        EXPECT_GE(blue, 8 * s * s) << "the lettering should be there";
    }
}

TEST_P(SkinArt, LitOpenIsWiderThanItsUnlitControl)
{
    const QImage &open = skinImage(SkinImage::LabelOpenLit);
    // Passes if any lit-blue pixel lies in logical column 26 or further right (device column 78
    // and beyond at 3x).
    bool blueBeyond26 = false;
    for (int y = 0; y < open.height(); ++y)
        for (int x = 26 * s; x < open.width(); ++x)
            blueBeyond26 |= rgbOnly(open.pixel(x, y)) == rgbOnly(kLitBlue);
    EXPECT_TRUE(blueBeyond26);
}

TEST_P(SkinArt, KnobImagesAreDiscsOnTransparentSquaresWithOneMask)
{
    // Every step's alpha must match step 0's alpha at every pixel, so all knobs share one mask.
    // Pixels whose logical centre lies more than 40 from (40, 40) must be fully transparent. An
    // ASSERT inside the loops ends the whole test at the first bad pixel.
    const QImage &first = KnobImage(0);
    for (int step = 0; step <= 10; ++step) {
        const QImage &knob = KnobImage(step);
        for (int y = 0; y < 80 * s; ++y) {
            for (int x = 0; x < 80 * s; ++x) {
                const double r = std::hypot(logical(x) - 40.0, logical(y) - 40.0);
                if (r > 40.0) {
                    ASSERT_EQ(qAlpha(knob.pixel(x, y)), 0) << step << " at " << x << "," << y;
                }
                ASSERT_EQ(qAlpha(knob.pixel(x, y)), qAlpha(first.pixel(x, y))) << step;
            }
        }
        EXPECT_EQ(qAlpha(knob.pixel(40 * s, 40 * s)), 255);
    }
}

// Every knob hides the printed cap: where a knob is opaque it covers it, and
// where it is partly transparent it has the very colour printed beneath, so
// blending changes nothing. The only opaque pixels that differ form the dot.
TEST_P(SkinArt, KnobZeroCoversThePrintedCapWhichLacksOnlyTheDot)
{
    // Pixels with zero alpha are skipped. Partly transparent ones must carry exactly the printed
    // RGB. Opaque pixels that differ are counted and their logical centres summed. Every step
    // checks the partial-alpha rule, but only step 0 checks the count and the centroid.
    for (int step = 0; step <= 10; ++step) {
        SCOPED_TRACE(step);
        const QImage &knob = KnobImage(step);
        int differing = 0;
        double sumX = 0, sumY = 0;
        for (int y = 0; y < 80 * s; ++y) {
            for (int x = 0; x < 80 * s; ++x) {
                const QRgb k = knob.pixel(x, y);
                // kKnobAt * s turns the knob's logical corner in the panel into device pixels.
                const QRgb printed = rgbOnly(main().pixel(kKnobAt * s + QPoint(x, y)));
                if (qAlpha(k) == 0)
                    continue;
                if (qAlpha(k) < 255) {
                    ASSERT_EQ(rgbOnly(k), printed) << x << "," << y;
                } else if (rgbOnly(k) != printed) {
                    ++differing;
                    sumX += logical(x);
                    sumY += logical(y);
                }
            }
        }
        if (step != 0)
            continue;
        // This is an ASSERT because the centroid divides by differing.
        ASSERT_GT(differing, 4 * s * s);
        EXPECT_LE(differing, 40 * s * s);
        const double dx = sumX / differing - 40.0, dy = sumY / differing - 40.0;
        // atan2(dx, -dy) measures clockwise from straight up, because y grows downwards. A dot
        // directly above the centre gives 0 degrees, and one directly to its right gives 90.
        EXPECT_NEAR(std::atan2(dx, -dy) * 180.0 / M_PI, kKnobDotDegrees[0], 4.0);
        EXPECT_GT(std::hypot(dx, dy), 24.0) << "near the rim";
    }
}

// The same, through the compositing the windows really use.
TEST_P(SkinArt, PaintedOverThePanelAKnobChangesNothingButItsOpaqueCap)
{
    for (int step = 0; step <= 10; ++step) {
        // Works on a copy so that main() stays the reference the painted result is compared with.
        QImage shown = main().copy();
        {
            // Both carry the set's pixel ratio, so this is placed in logical pixels.
            QPainter painter(&shown);
            painter.drawImage(kKnobAt, KnobImage(step));
        }
        int changed = 0;
        for (int y = 0; y < 80 * s; ++y) {
            for (int x = 0; x < 80 * s; ++x) {
                const QPoint at = kKnobAt * s + QPoint(x, y);
                const bool same = shown.pixel(at) == main().pixel(at);
                // Any pixel that is not fully opaque in the knob must leave the panel pixel
                // unchanged after blending. Only step 0 also bounds how many pixels changed.
                if (qAlpha(KnobImage(step).pixel(x, y)) < 255) {
                    ASSERT_TRUE(same) << step << " at " << x << "," << y;
                }
                changed += !same;
            }
        }
        if (step == 0) {
            EXPECT_GT(changed, 4 * s * s);
            EXPECT_LE(changed, 40 * s * s) << "only the dot";
        }
    }
}

TEST_P(SkinArt, KnobDotPointsAtItsFigure)
{
    for (int step = 0; step <= 10; ++step) {
        const QImage &knob = KnobImage(step);
        double sumX = 0, sumY = 0;
        int dark = 0;
        for (int y = 0; y < 80 * s; ++y) {
            for (int x = 0; x < 80 * s; ++x) {
                const double r = std::hypot(logical(x) - 40.0, logical(y) - 40.0);
                const QRgb p = knob.pixel(x, y);
                // Dark pixels are opaque, have a grey level under 50 and lie within 34 logical
                // pixels of the centre, which leaves out the outer ring of the disc. The angle of
                // their centroid is measured as in the test above.
                if (r < 34.0 && qAlpha(p) == 255 && qGray(p) < 50) {
                    ++dark;
                    sumX += logical(x);
                    sumY += logical(y);
                }
            }
        }
        // This guards the divisions by dark below.
        ASSERT_GT(dark, 4 * s * s) << step;
        const double degrees = std::atan2(sumX / dark - 40.0, -(sumY / dark - 40.0)) * 180.0 / M_PI;
        EXPECT_NEAR(degrees, kKnobDotDegrees[static_cast<std::size_t>(step)], 4.0) << step;
    }
}

TEST_P(SkinArt, ButtonGlowIsAnOpaqueKeyInATransparentMargin)
{
    const QImage &glow = skinImage(SkinImage::ButtonGlow);
    // The key in logical pixels: QRect(3, 3, 44, 19) has right() 46 and bottom() 21. Integer
    // division maps each device pixel to its logical pixel, so every s-by-s block shares one
    // expectation.
    const QRect key(3, 3, 44, 19);
    for (int y = 0; y < glow.height(); ++y) {
        for (int x = 0; x < glow.width(); ++x) {
            // Which logical pixel of the key (x, y) lies in.
            const int kx = x / s, ky = y / s;
            // The key's four corner pixels must be transparent. The rest of its edge ring is the
            // outline and must be near black, with a grey level under 16.
            const bool cutCorner = (kx == key.left() || kx == key.right()) && (ky == key.top() || ky == key.bottom());
            const bool opaque = key.contains(kx, ky) && !cutCorner;
            ASSERT_EQ(qAlpha(glow.pixel(x, y)), opaque ? 255 : 0) << x << "," << y;
            const bool outline =
                opaque && (kx == key.left() || kx == key.right() || ky == key.top() || ky == key.bottom());
            if (outline) {
                EXPECT_LT(qGray(glow.pixel(x, y)), 16) << "outline " << x << "," << y;
            }
        }
    }
    int highlight = 0;
    // Logical row 4, from column 5 up to but not including column 45, gives 40 columns, which is
    // key.width() - 4. Every one of these columns must be brighter than 180.
    for (int x = (key.left() + 2) * s; x < (key.right() - 1) * s; ++x)
        highlight += qGray(glow.pixel(x, (key.top() + 1) * s)) > 180;
    EXPECT_EQ(highlight, (key.width() - 4) * s);
    // The key's centre is (24, 12) logically and must be a mid grey, between 30 and 140.
    const QRgb face = glow.pixel(key.center() * s);
    EXPECT_GT(qGray(face), 30);
    EXPECT_LT(qGray(face), 140);
}

TEST_P(SkinArt, TitleButtonGlowHasItsLineAndFallingGlow)
{
    const QImage &glow = skinImage(SkinImage::TitleButtonGlow);
    // The line's rows and columns, and the first rows beside it, in device pixels.
    const int lineTop = 4 * s, lineBottom = 5 * s - 1, lineLeft = 6 * s, lineRight = 20 * s - 1;
    // The line is logical row 4 across columns 6 to 19 and must be opaque cyan. Every other pixel
    // is lit blue at alpha 187 or less. Rows next to the line are exactly 187, rows above mirror
    // rows below, and alpha never rises moving away from the line in any direction.
    for (int y = 0; y < 13 * s; ++y) {
        for (int x = 0; x < 26 * s; ++x) {
            const QRgb p = glow.pixel(x, y);
            if (y >= lineTop && y <= lineBottom && x >= lineLeft && x <= lineRight) {
                EXPECT_EQ(p, kIndicatorCyan | 0xff000000u) << x;
                continue;
            }
            EXPECT_LE(qAlpha(p), 187);
            if (qAlpha(p) > 0) {
                EXPECT_EQ(rgbOnly(p), rgbOnly(kLitBlue));
            }
            if (x >= lineLeft && x <= lineRight && (y == lineTop - 1 || y == lineBottom + 1)) {
                EXPECT_EQ(qAlpha(p), 187) << x << "," << y;
            }
            if (y < lineTop) {
                // The mirror row is lineTop + lineBottom - y. At 2x the line takes rows 8 and 9,
                // so row 7 pairs with row 10.
                EXPECT_EQ(qAlpha(p), qAlpha(glow.pixel(x, lineTop + lineBottom - y))) << "symmetry " << x << "," << y;
            }
            if (y > lineBottom + 1) {
                EXPECT_LE(qAlpha(p), qAlpha(glow.pixel(x, y - 1))) << "falls off downwards";
            }
            if (y < lineTop - 1) {
                EXPECT_LE(qAlpha(p), qAlpha(glow.pixel(x, y + 1))) << "falls off upwards";
            }
            if (x < lineLeft) {
                EXPECT_LE(qAlpha(p), qAlpha(glow.pixel(x + 1, y)));
            }
            if (x > lineRight) {
                EXPECT_LE(qAlpha(p), qAlpha(glow.pixel(x - 1, y)));
            }
        }
        // The outermost columns must stay almost transparent, with alpha 10 or less, and the
        // bottom row checked below must be fully transparent.
        EXPECT_LE(qAlpha(glow.pixel(0, y)), 10);
        EXPECT_LE(qAlpha(glow.pixel(26 * s - 1, y)), 10);
    }
    for (int x = 0; x < 26 * s; ++x)
        EXPECT_EQ(qAlpha(glow.pixel(x, 13 * s - 1)), 0);
}

TEST_P(SkinArt, TitleChannelHoldsThreeGreyBars)
{
    // Three bars, each 14 logical pixels wide and one logical row tall (row 4), 18 apart, which
    // leaves 4-pixel gaps. The first bar's colour must be grey within 10 per channel. Each bar
    // must be exactly that colour, and the pixels just above, below, left and right of it must
    // differ.
    const int bars[] = {336, 354, 372};
    const QRgb bar = rgbOnly(main().pixel(bars[0] * s, 4 * s));
    EXPECT_LE(std::abs(qRed(bar) - qBlue(bar)), 10) << "grey";
    EXPECT_LE(std::abs(qRed(bar) - qGreen(bar)), 10) << "grey";
    for (int left : bars) {
        for (int x = left * s; x < (left + 14) * s; ++x) {
            for (int y = 4 * s; y < 5 * s; ++y)
                EXPECT_EQ(rgbOnly(main().pixel(x, y)), bar) << x;
            EXPECT_NE(rgbOnly(main().pixel(x, 4 * s - 1)), bar);
            EXPECT_NE(rgbOnly(main().pixel(x, 5 * s)), bar);
        }
        EXPECT_NE(rgbOnly(main().pixel(left * s - 1, 4 * s)), bar);
        EXPECT_NE(rgbOnly(main().pixel((left + 14) * s, 4 * s)), bar);
    }
}

TEST_P(SkinArt, DarkMeterFaceIsDullerThanTheLitOne)
{
    // Averages QColor's HSV saturation and value, each on a 0 to 255 scale, over every pixel of a
    // face.
    auto meanSaturationAndValue = [](const QImage &face) {
        double saturation = 0, value = 0;
        for (int y = 0; y < face.height(); ++y)
            for (int x = 0; x < face.width(); ++x) {
                const QColor c = QColor::fromRgb(face.pixel(x, y));
                saturation += c.hsvSaturation();
                value += c.value();
            }
        return std::pair(saturation / (face.width() * face.height()), value / (face.width() * face.height()));
    };
    const auto lit = meanSaturationAndValue(skinImage(SkinImage::MeterFaceLit));
    const auto dark = meanSaturationAndValue(skinImage(SkinImage::MeterFaceDark));
    // The dark face must average under 60% of the lit face's saturation and under 70% of its
    // value.
    EXPECT_LT(dark.first, lit.first * 0.6);
    EXPECT_LT(dark.second, lit.second * 0.7);
}

} // namespace
