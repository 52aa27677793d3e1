// LoadSkin runs once at start-up: the font, the five black canvases, then the
// 35 embedded PNGs of the set the screen needs, decoded from memory. Showing a
// skin element later only hands over one of these images; only a move to a
// screen of another pixel ratio decodes again, once per set.
#include "skin/skin.h"

#include "skin/layout.h"
#include "skin/png_reader.h"
#include "skin/skin_loader.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSize>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr std::array<PixelSize, static_cast<std::size_t>(Canvas::Count)> kCanvasSizes{{
    kMeterCanvasSize,    // LeftMeterCanvas
    kMeterCanvasSize,    // RightMeterCanvas
    kTickerCanvasSize,   // TickerCanvas
    kLcdCanvasSize,      // LcdCanvas
    kProgressCanvasSize, // ProgressCanvas
}};
static_assert(kSkinImageCount == static_cast<std::size_t>(SkinImage::Count));
static_assert(kSkinScales == std::array<int, 3>{1, 2, 3}, "set n is kept at index n - 1");

using SkinImageSet = std::array<QImage, kSkinImageCount>;
// The images in use, at fixed addresses, and each set as decoded on first use.
SkinImageSet skinImages;
std::array<std::optional<SkinImageSet>, kSkinScales.size()> decodedSets;
int currentScale = 0;
std::array<QImage, static_cast<std::size_t>(Canvas::Count)> canvases;
std::optional<QFont> lcdFont;

SkinImageSet decodeSet(const EmbeddedSkinSet &pngs, int scale)
{
    SkinImageSet images;
    auto decode = [&](std::size_t i) {
        images[i] = decodePng(pngs[i].bytes, pngs[i].size);
        if (!images[i].isNull())
            images[i].setDevicePixelRatio(scale);
    };
    // Inflating the larger sets takes a while: a helper thread decodes about half
    // the bytes (largest images first, shared out greedily) and is joined before
    // the set is used, so nothing else ever runs beside the GUI thread.
    std::array<std::size_t, kSkinImageCount> bySize{};
    std::iota(bySize.begin(), bySize.end(), std::size_t{0});
    std::sort(bySize.begin(), bySize.end(), [&](std::size_t a, std::size_t b) { return pngs[a].size > pngs[b].size; });
    std::vector<std::size_t> here, helped;
    std::size_t hereBytes = 0, helpedBytes = 0;
    for (std::size_t i : bySize) {
        const bool toHelper = helpedBytes < hereBytes;
        (toHelper ? helped : here).push_back(i);
        (toHelper ? helpedBytes : hereBytes) += pngs[i].size;
    }
    std::thread helper([&] {
        for (std::size_t i : helped)
            decode(i);
    });
    for (std::size_t i : here)
        decode(i);
    helper.join();
    return images;
}

void createCanvases(int scale)
{
    for (std::size_t i = 0; i < canvases.size(); ++i) {
        canvases[i] = QImage(kCanvasSizes[i].width * scale, kCanvasSizes[i].height * scale, QImage::Format_RGB32);
        canvases[i].setDevicePixelRatio(scale);
        canvases[i].fill(Qt::black);
    }
}

QFont createLcdFont()
{
    // No Linux system has MicroTech; the substitute keeps the request by name
    // working and gives the LCD a technical face with Cyrillic letters.
    QFont::insertSubstitution(QString::fromLatin1(kLcdFontFamily), QString::fromLatin1(kLcdFontSubstitute));
    QFont font(QString::fromLatin1(kLcdFontFamily));
    font.setPointSize(10);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    font.setStyleStrategy(QFont::PreferQuality);
    return font;
}

const QImage &imageAtStep(SkinImage first, int step)
{
    if (step < 0 || step > 10)
        return skinImage(SkinImage::Count);
    return skinImage(static_cast<SkinImage>(static_cast<int>(first) + step));
}

} // namespace

void loadSkinImagesFrom(const EmbeddedSkinSet &pngs, int scale)
{
    skinImages = decodeSet(pngs, scale);
}

int skinScaleForRatio(double devicePixelRatio)
{
    // A hair of tolerance, so that a ratio of 2 computed as 2.0000001 stays 2x.
    const double wanted = std::ceil(devicePixelRatio - 1e-6);
    if (!(wanted > 1))
        return 1;
    return wanted >= kSkinScales.back() ? kSkinScales.back() : static_cast<int>(wanted);
}

void useSkinScale(int scale)
{
    const int chosen = skinScaleForRatio(scale);
    const auto index = static_cast<std::size_t>(chosen - 1);
    createCanvases(chosen);
    if (!decodedSets[index])
        decodedSets[index] = decodeSet(kEmbeddedSkinSets[index], chosen);
    skinImages = *decodedSets[index];
    currentScale = chosen;
}

int skinScale()
{
    return currentScale == 0 ? 1 : currentScale;
}

void LoadSkin()
{
    lcdFont = createLcdFont();
    decodedSets = {};
    const QScreen *screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
    useSkinScale(skinScaleForRatio(screen ? screen->devicePixelRatio() : 1.0));
}

const QImage &skinImage(SkinImage name)
{
    static const QImage none;
    const auto index = static_cast<std::size_t>(name);
    return index < kSkinImageCount ? skinImages[index] : none;
}

const QImage &DigitLit(int step)
{
    return imageAtStep(SkinImage::DigitLit0, step);
}

const QImage &KnobImage(int step)
{
    return imageAtStep(SkinImage::KnobImage0, step);
}

QImage &canvas(Canvas name)
{
    return canvases[static_cast<std::size_t>(name)];
}

const QFont &LcdFont()
{
    if (!lcdFont)
        lcdFont = createLcdFont();
    return *lcdFont;
}
