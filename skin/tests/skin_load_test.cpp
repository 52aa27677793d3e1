// LoadSkin: the font, the five canvases and the 35 decoded images, and that a
// broken PNG leaves only its own image empty, whether decoded up front or when
// first needed.
#include "skin/embedded_skin.h"
#include "skin/png_reader.h"
#include "skin/tests/skin_expectations.h"
#include "skin/skin_loader.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

class LoadSkinTest : public testing::Test {
protected:
    // Loads the 1x set once. The tests below expect unscaled sizes.
    static void SetUpTestSuite() { LoadSkin(); }
};

TEST_F(LoadSkinTest, CreatesFiveBlackCanvasesOfTheirSizes)
{
    struct Expected {
        Canvas name;
        QSize size;
    };
    const Expected canvases[] = {{Canvas::LeftMeterCanvas, {105, 61}},
                                 {Canvas::RightMeterCanvas, {105, 61}},
                                 {Canvas::TickerCanvas, {273, 12}},
                                 {Canvas::LcdCanvas, {352, 49}},
                                 {Canvas::ProgressCanvas, {340, 2}}};
    // Ties the list to Canvas::Count, so adding a canvas fails to compile until it is listed here.
    static_assert(std::size(canvases) == static_cast<std::size_t>(Canvas::Count));
    for (const Expected &expected : canvases) {
        const QImage &target = canvas(expected.name);
        EXPECT_EQ(target.size(), expected.size);
        EXPECT_EQ(target.format(), QImage::Format_RGB32);
        QImage black(expected.size, QImage::Format_RGB32);
        black.fill(qRgb(0, 0, 0));
        // Comparing with a freshly filled image of the same size and format checks every pixel at
        // once.
        EXPECT_TRUE(target == black);
    }
}

TEST_F(LoadSkinTest, DecodesAllImagesWithTheirSizesAndAlphaKinds)
{
    for (const ExpectedImage &expected : kExpectedImages) {
        const QImage &image = skinImage(expected.name);
        // The enum value indexes the name table.
        SCOPED_TRACE(std::string(kSkinImageNames[static_cast<std::size_t>(expected.name)]));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(expected.width, expected.height));
        // Images with alpha must decode to ARGB32 and the rest to RGB32, at their logical sizes.
        EXPECT_EQ(image.format(), expected.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }
}

TEST_F(LoadSkinTest, StepAccessorsNameTheStepImages)
{
    for (int step = 0; step <= 10; ++step) {
        // The accessors must return the very objects skinImage holds, not copies. Steps out of
        // range, such as 11 or -1, give a null image.
        EXPECT_EQ(&DigitLit(step), &skinImage(SkinImage(int(SkinImage::DigitLit0) + step)));
        EXPECT_EQ(&KnobImage(step), &skinImage(SkinImage(int(SkinImage::KnobImage0) + step)));
    }
    EXPECT_TRUE(DigitLit(11).isNull());
    EXPECT_TRUE(KnobImage(-1).isNull());
}

TEST_F(LoadSkinTest, LcdFontAsksForMicroTechAtTenPointsAndGetsTheSubstitute)
{
    const QFont &font = LcdFont();
    // The requested family stays as asked, while QFontInfo reports the substitute actually used.
    EXPECT_EQ(font.family(), QStringLiteral("MicroTech"));
    EXPECT_EQ(font.pointSize(), 10);
    EXPECT_EQ(font.weight(), QFont::Normal);
    EXPECT_FALSE(font.italic());
    EXPECT_FALSE(font.underline());
    EXPECT_FALSE(font.strikeOut());
    const QFontInfo resolved(font);
    EXPECT_EQ(resolved.family(), QString::fromLatin1(kLcdFontSubstitute));
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    // Points become pixels at 72 points per inch, so at 96 dpi 10 points gives 13.33, rounded to
    // 13.
    EXPECT_EQ(resolved.pixelSize(), static_cast<int>(std::lround(10.0 * dpi / 72.0)));
}

// Up front, and as at start-up: each image when first asked for.
class LoadSkinImages : public testing::TestWithParam<SkinDecode> {};

TEST_P(LoadSkinImages, ABrokenPngLeavesOnlyItsImageEmpty)
{
    // A copy of the embedded table with two entries spoiled. LabelOpenLit gets a short array that
    // is not a full PNG, and MainBackground keeps only half its bytes. Every other image must
    // still decode, in both modes.
    auto table = kEmbeddedSkinPngs;
    const std::size_t broken = static_cast<std::size_t>(SkinImage::LabelOpenLit);
    const std::size_t truncated = static_cast<std::size_t>(SkinImage::MainBackground);
    static const unsigned char notAPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H'};
    table[broken] = {notAPng, sizeof notAPng};
    table[truncated].size /= 2;
    loadSkinImagesFrom(table, 1, GetParam());
    if (GetParam() == SkinDecode::WhenFirstNeeded)
        prepareFirstFramePixels(); // it decodes MainBackground
    for (std::size_t i = 0; i < kSkinImageCount; ++i)
        EXPECT_EQ(skinImage(static_cast<SkinImage>(i)).isNull(), i == broken || i == truncated) << kSkinImageNames[i];
    // Reloads the real table so that later tests see intact images.
    LoadSkin();
    EXPECT_FALSE(skinImage(SkinImage::LabelOpenLit).isNull());
}

// What a window or control is given before the pixels are in is the image that
// holds them once a paint has waited for it.
TEST_P(LoadSkinImages, AnImageShownBeforeItsDecodeHoldsThePngOnceAPaintWaits)
{
    // skinImageToShow may return its image before the decode. After awaitSkinPixels the same
    // object must hold the decoded PNG and be what skinImage returns. The three names cover the
    // panel, a knob step and the playlist.
    loadSkinImagesFrom(kEmbeddedSkinPngs, 1, GetParam());
    const auto knob3 = static_cast<SkinImage>(static_cast<int>(SkinImage::KnobImage0) + 3);
    for (const SkinImage name : {SkinImage::MainBackground, knob3, SkinImage::PlaylistBackground}) {
        const QImage &shown = skinImageToShow(name);
        awaitSkinPixels(shown);
        const EmbeddedPng &png = kEmbeddedSkinPngs[static_cast<std::size_t>(name)];
        EXPECT_EQ(skinImageToShow(name), decodePng(png.bytes, png.size)) << kSkinImageNames[static_cast<int>(name)];
        EXPECT_EQ(&skinImage(name), &shown);
    }
    LoadSkin();
}

// Each test runs once for each decode mode.
INSTANTIATE_TEST_SUITE_P(BothWays, LoadSkinImages,
                         testing::Values(SkinDecode::UpFront, SkinDecode::WhenFirstNeeded),
                         [](const testing::TestParamInfo<SkinDecode> &info) {
                             return info.param == SkinDecode::UpFront ? "UpFront" : "WhenFirstNeeded";
                         });

// Once the main window is shown, the panel holds its pixels and the meter
// canvases are black (every byte, the unused one too) before a paint asks for
// them; a canvas of the hidden drawer turns black once its paint asks.
TEST(LoadSkinWhenFirstNeeded, TheFirstFrameIsReadyOnceTheWindowIsShown)
{
    const auto expectPanelIn = [](const EmbeddedSkinSet &pngs, int scale) {
        const EmbeddedPng &png = pngs[static_cast<std::size_t>(SkinImage::MainBackground)];
        EXPECT_EQ(skinImageToShow(SkinImage::MainBackground), decodePng(png.bytes, png.size)) << "at " << scale << "x";
    };
    const auto expectBlack = [](Canvas name) {
        const QImage &shown = canvasToShow(name);
        const auto *pixels = reinterpret_cast<const QRgb *>(shown.constBits());
        // Reads the buffer as QRgb words across its whole byte size, so the fourth byte of each
        // RGB32 pixel must match too: qRgb(0, 0, 0) stores it as 0xff.
        const auto count = static_cast<std::size_t>(shown.sizeInBytes()) / sizeof(QRgb);
        EXPECT_TRUE(std::all_of(pixels, pixels + count, [](QRgb pixel) { return pixel == qRgb(0, 0, 0); }))
            << "canvas " << static_cast<int>(name);
    };
    LoadSkin();
    // The two meter canvases must be black without waiting. The other three may be filled only
    // once a paint asks for them, so each is awaited first.
    prepareFirstFramePixels();
    expectPanelIn(kEmbeddedSkinPngs, 1);
    expectBlack(Canvas::LeftMeterCanvas);
    expectBlack(Canvas::RightMeterCanvas);
    for (const Canvas name : {Canvas::TickerCanvas, Canvas::LcdCanvas, Canvas::ProgressCanvas}) {
        awaitSkinPixels(canvasToShow(name));
        expectBlack(name);
    }
    // Repeats the panel check with the last set at its own scale in lazy mode. LoadSkin then
    // restores the default set for later tests.
    loadSkinImagesFrom(kEmbeddedSkinSets.back(), kSkinScales.back(), SkinDecode::WhenFirstNeeded);
    prepareFirstFramePixels();
    expectPanelIn(kEmbeddedSkinSets.back(), kSkinScales.back());
    LoadSkin();
}

} // namespace
