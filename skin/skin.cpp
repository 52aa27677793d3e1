// LoadSkin runs once at start-up: the font, the five black canvases, then the
// 35 embedded PNGs of the set the screen needs, each decoded from memory when
// first needed, the panel's while the main window is being mapped (see
// PendingDecode). Showing a skin element later only hands over one of these
// images; only a move to a screen of another pixel ratio decodes again, once per set.
#include "skin/skin.h"

#include "skin/layout.h"
#include "skin/png_reader.h"
#include "skin/skin_loader.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSize>

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <thread>
#include <utility>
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

// Every set decoded here is linked into the program, so its checksums guard
// against nothing; checking them would cost a tenth of the decoding time.
constexpr PngChecksums kEmbeddedChecksums = PngChecksums::Skip;

struct DecodeJob {
    std::size_t index;
    PngLayout layout;
    unsigned char *pixels;
    std::size_t bytesPerLine;
};

// Two shares of about equal bytes (largest images first, shared out greedily):
// inflating the larger sets takes a while, and there are two cores to do it.
std::array<std::vector<DecodeJob>, 2> shareOut(const EmbeddedSkinSet &pngs, std::vector<DecodeJob> jobs)
{
    std::sort(jobs.begin(), jobs.end(),
              [&](const DecodeJob &a, const DecodeJob &b) { return pngs[a.index].size > pngs[b.index].size; });
    std::array<std::vector<DecodeJob>, 2> shares;
    std::array<std::size_t, 2> bytes{};
    for (const DecodeJob &job : jobs) {
        const std::size_t share = bytes[1] < bytes[0] ? 1 : 0;
        shares[share].push_back(job);
        bytes[share] += pngs[job.index].size;
    }
    return shares;
}

// The pixels of a whole set in one mapping, the images shown from the start
// leading. Those are in 2 MB pages where the kernel offers them (at 2x and 3x):
// their first touch at start-up then costs a page fault per 2 MB instead of one per
// 4 kB, which in a virtual machine adds up to milliseconds. The rest stays in
// 4 kB pages: decoded on the GUI thread after a click, a fresh huge page would be
// cleared whole there, which on a virtual machine now and then takes tens of
// milliseconds. Each image holds a use of the block; the last one unmaps it.
struct PixelBlock {
    unsigned char *base = nullptr;
    std::size_t size = 0;
    std::atomic<int> uses{1};
};

constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
constexpr std::size_t kPageBytes = 4096;

void releasePixelBlock(void *info)
{
    auto *block = static_cast<PixelBlock *>(info);
    if (block->uses.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        munmap(block->base, block->size);
        delete block;
    }
}

// How much of `leading` bytes to put in huge pages: rounded up to whole huge
// pages where that adds under a quarter, else down.
constexpr std::size_t hugePageSpan(std::size_t leading)
{
    const std::size_t up = (leading + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    return (up - leading) * 4 <= up ? up : leading / kHugePageBytes * kHugePageBytes;
}

// Null if the mapping fails; the images are then allocated one by one.
PixelBlock *mapPixelBlock(std::size_t bytes, std::size_t leadingBytes)
{
    const std::size_t huge = hugePageSpan(leadingBytes);
    const std::size_t size = std::max(huge, (bytes + kPageBytes - 1) / kPageBytes * kPageBytes);
    // Mapped a huge page larger, to start on a huge-page boundary.
    void *mapped = mmap(nullptr, size + kHugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    if (aligned != start)
        munmap(mapped, aligned - start);
    munmap(reinterpret_cast<void *>(aligned + size), start + kHugePageBytes - aligned);
    if (huge > 0)
        madvise(reinterpret_cast<void *>(aligned), huge, MADV_HUGEPAGE);
    // Qt may fork at start-up to launch a session bus; shared with that child,
    // every page written after the fork would fault again to be copied.
    madvise(reinterpret_cast<void *>(aligned), size, MADV_DONTFORK);
    auto *block = new PixelBlock;
    block->base = reinterpret_cast<unsigned char *>(aligned);
    block->size = size;
    return block;
}

constexpr std::size_t imageBytes(const PngLayout &layout)
{
    return std::size_t(layout.width) * std::size_t(layout.height) * 4;
}

// What the player shows from the start: the panel, and what the display tick
// draws from its first tick on (the meter faces and cap, the LCD strip and
// ticker backgrounds). The rest appears after a click (the knobs and lit
// figures with the power, the playlist background with the drawer).
constexpr bool shownFromTheStart(std::size_t index)
{
    switch (static_cast<SkinImage>(index)) {
    case SkinImage::MainBackground:
    case SkinImage::MeterFaceLit:
    case SkinImage::MeterFaceDark:
    case SkinImage::MeterCap:
    case SkinImage::LcdBackground:
    case SkinImage::TickerBackground:
        return true;
    default:
        return false;
    }
}

// Every image made at its final size and format from its PNG header, so that
// decoding only writes pixels; a header that can't be read leaves a null image.
SkinImageSet makeImages(const EmbeddedSkinSet &pngs, int scale, std::vector<DecodeJob> *jobs)
{
    std::array<PngLayout, kSkinImageCount> layouts;
    std::size_t total = 0, fromTheStart = 0;
    for (std::size_t i = 0; i < kSkinImageCount; ++i) {
        layouts[i] = readPngLayout(pngs[i].bytes, pngs[i].size);
        total += imageBytes(layouts[i]);
        if (shownFromTheStart(i))
            fromTheStart += imageBytes(layouts[i]);
    }
    PixelBlock *block = total > 0 ? mapPixelBlock(total, fromTheStart) : nullptr;
    std::size_t offset = 0;

    // The images shown from the start first, so that start-up touches only the
    // leading huge pages.
    std::array<std::size_t, kSkinImageCount> order;
    for (std::size_t i = 0; i < kSkinImageCount; ++i)
        order[i] = i;
    std::stable_partition(order.begin(), order.end(), shownFromTheStart);
    SkinImageSet images;
    for (const std::size_t i : order) {
        const PngLayout &layout = layouts[i];
        if (layout.width == 0)
            continue;
        const QImage::Format format = layout.hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
        QImage image;
        if (block) {
            block->uses.fetch_add(1, std::memory_order_relaxed);
            image = QImage(block->base + offset, layout.width, layout.height, layout.width * 4, format,
                           releasePixelBlock, block);
            offset += imageBytes(layout);
        } else {
            image = QImage(layout.width, layout.height, format);
        }
        if (image.isNull()) {
            if (block)
                block->uses.fetch_sub(1, std::memory_order_relaxed); // no image to release it
            continue;
        }
        image.setDevicePixelRatio(scale);
        jobs->push_back({i, layout, image.bits(), static_cast<std::size_t>(image.bytesPerLine())});
        images[i] = std::move(image);
    }
    if (block)
        releasePixelBlock(block);
    return images;
}

bool decodeJob(const EmbeddedSkinSet &pngs, const DecodeJob &job)
{
    const EmbeddedPng &png = pngs[job.index];
    return decodePngInto(png.bytes, png.size, job.layout, job.pixels, job.bytesPerLine, kEmbeddedChecksums);
}

void decodeShare(const EmbeddedSkinSet &pngs, const std::vector<DecodeJob> &share,
                 std::array<bool, kSkinImageCount> &failed)
{
    for (const DecodeJob &job : share)
        failed[job.index] = !decodeJob(pngs, job);
}

// The calling thread and a helper, each with a share; true for each image that failed.
std::array<bool, kSkinImageCount> decodeInTwoShares(const EmbeddedSkinSet &pngs, std::vector<DecodeJob> jobs)
{
    const std::array<std::vector<DecodeJob>, 2> shares = shareOut(pngs, std::move(jobs));
    std::array<bool, kSkinImageCount> failed{};
    std::thread helper(decodeShare, std::cref(pngs), std::cref(shares[1]), std::ref(failed));
    decodeShare(pngs, shares[0], failed);
    helper.join();
    return failed;
}

SkinImageSet decodeSet(const EmbeddedSkinSet &pngs, int scale)
{
    std::vector<DecodeJob> jobs;
    SkinImageSet images = makeImages(pngs, scale, &jobs);
    const std::array<bool, kSkinImageCount> failed = decodeInTwoShares(pngs, std::move(jobs));
    for (std::size_t i = 0; i < kSkinImageCount; ++i)
        if (failed[i])
            images[i] = QImage();
    return images;
}

// The start-up set: every image is made at once, at its final size and format,
// and decoded on the GUI thread when first asked for. A window or control given
// an image reads only its size and format until it paints, and a paint, like a
// pixel read through skinImage, first calls awaitImage for it. The panel, all
// that the first frame shows, is decoded right after the main window is shown
// (prepareFirstFramePixels), while the window manager maps it and the GUI
// thread would only wait. The meter faces and the LCD's backgrounds wait for
// the first display tick: decoding them too while the window is mapped took
// the processor from the window manager and the X server, as a helper decoding
// while the windows are made slowed each of their round trips to the X server.
struct PendingDecode {
    std::array<std::optional<DecodeJob>, kSkinImageCount> onDemand;
    const EmbeddedSkinSet *pngs = nullptr;
    std::optional<std::size_t> setIndex; // of the embedded set, kept in decodedSets
};
std::optional<PendingDecode> pendingDecode;

// `pngs` must stay until awaitSkinPixels() has run; the embedded sets always do.
SkinImageSet prepareSetOnDemand(const EmbeddedSkinSet &pngs, int scale, std::optional<std::size_t> setIndex)
{
    std::vector<DecodeJob> jobs;
    SkinImageSet images = makeImages(pngs, scale, &jobs);
    PendingDecode &pending = pendingDecode.emplace();
    pending.pngs = &pngs;
    pending.setIndex = setIndex;
    for (const DecodeJob &job : jobs)
        pending.onDemand[job.index] = job;
    return images;
}

// An image that failed to decode is null, as when decoded up front.
void dropFailedImage(std::size_t index)
{
    skinImages[index] = QImage();
    if (const auto set = pendingDecode->setIndex; set && decodedSets[*set])
        (*decodedSets[*set])[index] = QImage();
}

// Makes sure one image of the start-up set holds its pixels.
void awaitImage(std::size_t index)
{
    if (!pendingDecode || index >= kSkinImageCount)
        return;
    if (std::optional<DecodeJob> &job = pendingDecode->onDemand[index]) {
        if (!decodeJob(*pendingDecode->pngs, *job))
            dropFailedImage(index);
        job.reset();
    }
}

// The start-up set's images not decoded yet, shared with a helper.
void decodeWaitingImages()
{
    if (!pendingDecode)
        return;
    std::vector<DecodeJob> jobs;
    for (std::optional<DecodeJob> &job : pendingDecode->onDemand)
        if (job) {
            jobs.push_back(*job);
            job.reset();
        }
    const std::array<bool, kSkinImageCount> failed = decodeInTwoShares(*pendingDecode->pngs, std::move(jobs));
    for (std::size_t i = 0; i < kSkinImageCount; ++i)
        if (failed[i])
            dropFailedImage(i);
}

// The pixels of each canvas made but not yet black, taken while no copy shared them.
std::array<std::span<QRgb>, static_cast<std::size_t>(Canvas::Count)> canvasesToClear;

void awaitCanvas(std::size_t index)
{
    std::span<QRgb> &pixels = canvasesToClear[index];
    std::fill(pixels.begin(), pixels.end(), qRgb(0, 0, 0));
    pixels = {};
}

void awaitCanvases()
{
    for (std::size_t i = 0; i < canvasesToClear.size(); ++i)
        awaitCanvas(i);
}

// Black canvases at `scale`. The first touch of fresh memory is what they cost,
// milliseconds at 2x and 3x on a virtual machine, so at start-up each is made
// black only when first asked for, like the start-up set.
void createCanvases(int scale, bool whenFirstNeeded)
{
    canvasesToClear = {};
    for (std::size_t i = 0; i < canvases.size(); ++i) {
        QImage &target = canvases[i];
        target = QImage(kCanvasSizes[i].width * scale, kCanvasSizes[i].height * scale, QImage::Format_RGB32);
        target.setDevicePixelRatio(scale);
        if (!target.isNull())
            canvasesToClear[i] = std::span<QRgb>(reinterpret_cast<QRgb *>(target.bits()),
                                                 static_cast<std::size_t>(target.sizeInBytes()) / sizeof(QRgb));
    }
    if (!whenFirstNeeded)
        awaitCanvases();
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

void awaitSkinPixels()
{
    awaitCanvases();
    decodeWaitingImages();
    pendingDecode.reset();
}

void awaitSkinPixels(const QImage &image)
{
    if (pendingDecode && &image >= skinImages.data() && &image < skinImages.data() + kSkinImageCount)
        awaitImage(static_cast<std::size_t>(&image - skinImages.data()));
    else if (&image >= canvases.data() && &image < canvases.data() + canvases.size())
        awaitCanvas(static_cast<std::size_t>(&image - canvases.data()));
}

void loadSkinImagesFrom(const EmbeddedSkinSet &pngs, int scale, SkinDecode decode)
{
    awaitSkinPixels();
    skinImages = decode == SkinDecode::WhenFirstNeeded ? prepareSetOnDemand(pngs, scale, std::nullopt)
                                                       : decodeSet(pngs, scale);
}

int skinScaleForRatio(double devicePixelRatio)
{
    // A hair of tolerance, so that a ratio of 2 computed as 2.0000001 stays 2x.
    const double wanted = std::ceil(devicePixelRatio - 1e-6);
    if (!(wanted > 1))
        return 1;
    return wanted >= kSkinScales.back() ? kSkinScales.back() : static_cast<int>(wanted);
}

namespace {

void putSetInPlace(int scale, bool whenFirstNeeded)
{
    awaitSkinPixels();
    const int chosen = skinScaleForRatio(scale);
    const auto index = static_cast<std::size_t>(chosen - 1);
    createCanvases(chosen, whenFirstNeeded);
    if (!decodedSets[index])
        decodedSets[index] = whenFirstNeeded ? prepareSetOnDemand(kEmbeddedSkinSets[index], chosen, index)
                                             : decodeSet(kEmbeddedSkinSets[index], chosen);
    skinImages = *decodedSets[index];
    currentScale = chosen;
}

} // namespace

void prepareFirstFramePixels()
{
    // The main window shows the meters; the other canvases are on the hidden drawer.
    awaitCanvas(static_cast<std::size_t>(Canvas::LeftMeterCanvas));
    awaitCanvas(static_cast<std::size_t>(Canvas::RightMeterCanvas));
    awaitImage(static_cast<std::size_t>(SkinImage::MainBackground));
}

void useSkinScale(int scale)
{
    putSetInPlace(scale, false);
}

int skinScale()
{
    return currentScale == 0 ? 1 : currentScale;
}

void LoadSkin()
{
    awaitSkinPixels();
    lcdFont = createLcdFont();
    decodedSets = {};
    const QScreen *screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
    putSetInPlace(skinScaleForRatio(screen ? screen->devicePixelRatio() : 1.0), true);
}

const QImage &skinImageToShow(SkinImage name)
{
    static const QImage none;
    const auto index = static_cast<std::size_t>(name);
    return index < kSkinImageCount ? skinImages[index] : none;
}

const QImage &skinImage(SkinImage name)
{
    awaitImage(static_cast<std::size_t>(name));
    return skinImageToShow(name);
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
    awaitCanvas(static_cast<std::size_t>(name));
    return canvases[static_cast<std::size_t>(name)];
}

const QImage &canvasToShow(Canvas name)
{
    return canvases[static_cast<std::size_t>(name)];
}

const QFont &LcdFont()
{
    if (!lcdFont)
        lcdFont = createLcdFont();
    return *lcdFont;
}
