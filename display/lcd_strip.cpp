// The LCD strip and its ticker, white LcdFont glyphs on the orange face.
//
// Both canvases are repainted from their backgrounds every tick. The texts change at
// most once a second (the readings) or once per track (the ticker), so each is laid
// out once when it changes and drawn from that layout otherwise: a tick allocates
// nothing while the texts stay the same. A text is placed by the top-left corner of
// its cell.
#include "display/displays.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStaticText>
#include <algorithm>
#include <string>
#include <vector>

#include "app/player_state.h"
#include "platform/text_codec.h"
#include "platform/toolkit.h"

namespace {

struct TextPlace {
    int x, y;
};
constexpr TextPlace kElapsedPlace{45, 24};
constexpr TextPlace kLengthPlace{160, 24};
constexpr TextPlace kCounterPlace{280, 24};
// The ticker's top cell row lies above the canvas.
constexpr int kTickerTextRow = -1;
constexpr QRgb kLcdTextColour = qRgb(255, 255, 255);

// "таймер:  " and "время:  " in code page 1251; two blanks stand before the value.
constexpr std::string_view kElapsedLabel = "\xF2\xE0\xE9\xEC\xE5\xF0:  ";
constexpr std::string_view kLengthLabel = "\xE2\xF0\xE5\xEC\xFF:  ";

QStaticText laidOut(const QString &text)
{
    QStaticText staticText(text);
    staticText.setTextFormat(Qt::PlainText);
    staticText.setPerformanceHint(QStaticText::AggressiveCaching);
    return staticText;
}

// A text that is laid out again only when the values it shows change.
template <typename Key> struct CachedText {
    bool valid = false;
    Key key{};
    QStaticText text;

    template <typename MakeText> const QStaticText &forKey(const Key &newKey, MakeText makeText)
    {
        if (!valid || !(key == newKey)) {
            text = laidOut(makeText());
            key = newKey;
            valid = true;
        }
        return text;
    }
};

struct CounterKey {
    int32_t selectedRow, rowCount;
    bool operator==(const CounterKey &) const = default;
};

struct LcdInputs {
    int32_t elapsedSeconds, lengthSeconds;
    CounterKey counter;
    bool operator==(const LcdInputs &) const = default;
};

struct LcdTexts {
    CachedText<int32_t> elapsed;
    CachedText<int32_t> length;
    CachedText<CounterKey> counter;
};

struct TickerTextCache {
    bool valid = false;
    std::string bytes;
    QStaticText text;
    int32_t width = 0;
    uint64_t version = 0; // counts the changes of text
};

LcdTexts &lcdTexts()
{
    static LcdTexts texts;
    return texts;
}

TickerTextCache &tickerTextCache()
{
    static TickerTextCache cache;
    return cache;
}

QString labelled(std::string_view label, const std::string &reading)
{
    return decodeCp1251(label) + QString::fromLatin1(reading.data(), static_cast<qsizetype>(reading.size()));
}

void prepareTextPainter(QPainter &painter)
{
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setFont(LcdFont());
    painter.setPen(QColor::fromRgb(kLcdTextColour));
}

// The ticker's text drawn once over its background, with a canvas width of background on
// either side; a tick copies the window of it the canvas shows. Only where each row of the
// background is one colour: the text then looks the same wherever it stands, so the copy is
// pixel for pixel what drawing the text there would give.
struct TickerStrip {
    bool usable = false;
    uint64_t textVersion = 0;
    qint64 backgroundKey = 0;
    QSize canvasSize;
    qreal ratio = 0;
    QImage pixels;
    std::vector<QRgb> rowColours;
    int margin = 0; // device pixels left of the text's origin
};

TickerStrip &tickerStrip()
{
    static TickerStrip strip;
    return strip;
}

void buildTickerStrip(TickerStrip &strip, const QImage &ticker, const TickerTextCache &cache)
{
    const QImage &background = skinImage(SkinImage::TickerBackground);
    strip.textVersion = cache.version;
    strip.backgroundKey = background.cacheKey();
    strip.canvasSize = ticker.size();
    strip.ratio = ticker.devicePixelRatio();
    strip.usable = false;
    strip.pixels = QImage();
    const int ratio = static_cast<int>(strip.ratio);
    // A text too long for a strip of sensible size is drawn as it goes.
    constexpr int32_t kLongestStripText = 8192;
    if (cache.bytes.empty() || ticker.format() != QImage::Format_RGB32 || ratio < 1 || ratio != strip.ratio ||
        cache.width > kLongestStripText)
        return;
    QImage base(ticker.size(), ticker.format());
    base.setDevicePixelRatio(strip.ratio);
    {
        QPainter painter(&base);
        painter.drawImage(0, 0, background);
    }
    strip.rowColours.assign(static_cast<size_t>(base.height()), 0);
    for (int y = 0; y < base.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(base.constScanLine(y));
        if (std::find_if(row, row + base.width(), [&](QRgb pixel) { return pixel != row[0]; }) != row + base.width())
            return;
        strip.rowColours[static_cast<size_t>(y)] = row[0];
    }
    strip.margin = ticker.width();
    const int width = 2 * strip.margin + cache.width * ratio;
    strip.pixels = QImage(width, ticker.height(), ticker.format());
    if (strip.pixels.isNull())
        return;
    strip.pixels.setDevicePixelRatio(strip.ratio);
    for (int y = 0; y < ticker.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(strip.pixels.scanLine(y));
        std::fill(row, row + width, strip.rowColours[static_cast<size_t>(y)]);
    }
    {
        QPainter painter(&strip.pixels);
        prepareTextPainter(painter);
        painter.drawStaticText(strip.margin / ratio, kTickerTextRow, cache.text);
    }
    strip.usable = true;
}

// The strip's window for a text drawn at drawX; false where the strip can't be used.
bool copyTickerWindow(QImage &ticker, const TickerTextCache &cache, int drawX)
{
    TickerStrip &strip = tickerStrip();
    if (strip.textVersion != cache.version ||
        strip.backgroundKey != skinImage(SkinImage::TickerBackground).cacheKey() || strip.canvasSize != ticker.size() ||
        strip.ratio != ticker.devicePixelRatio())
        buildTickerStrip(strip, ticker, cache);
    if (!strip.usable || ticker.format() != strip.pixels.format())
        return false;
    const int64_t width = ticker.width();
    const int64_t stripWidth = strip.pixels.width();
    // Canvas column x shows strip column x + offset.
    const int64_t offset = int64_t{strip.margin} - int64_t{drawX} * static_cast<int64_t>(strip.ratio);
    const int64_t firstShown = std::clamp<int64_t>(-offset, 0, width);
    const int64_t endShown = std::clamp<int64_t>(stripWidth - offset, firstShown, width);
    for (int y = 0; y < ticker.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(ticker.scanLine(y));
        const auto *stripRow = reinterpret_cast<const QRgb *>(strip.pixels.constScanLine(y));
        const QRgb colour = strip.rowColours[static_cast<size_t>(y)];
        std::fill(row, row + firstShown, colour);
        if (endShown > firstShown)
            std::copy(stripRow + firstShown + offset, stripRow + endShown + offset, row + firstShown);
        std::fill(row + endShown, row + width, colour);
    }
    return true;
}

struct TickerInputs {
    int32_t drawX;
    uint64_t textVersion;
    qint64 backgroundKey;
    bool operator==(const TickerInputs &) const = default;
};

// The ticker's canvas at player.tickerX, from the laid-out text; left alone when the text
// would land where it already stands.
void drawTicker(QImage &ticker, const TickerTextCache &cache)
{
    const int drawX = tickerDrawX(player.tickerX);
    static LastPainted<TickerInputs> last;
    const TickerInputs inputs{drawX, cache.version, skinImage(SkinImage::TickerBackground).cacheKey()};
    if (!last.needsPainting(ticker, inputs)) {
        setControlImage(Control::TickerView, &ticker);
        return;
    }
    if (!copyTickerWindow(ticker, cache, drawX)) {
        QPainter painter(&ticker);
        painter.drawImage(0, 0, skinImage(SkinImage::TickerBackground));
        if (!cache.bytes.empty()) {
            prepareTextPainter(painter);
            painter.drawStaticText(drawX, kTickerTextRow, cache.text);
        }
    }
    last.remember(ticker, inputs);
    setControlImage(Control::TickerView, &ticker);
}

bool tickerLeftUnpainted = false;

void drawUnpaintedTicker()
{
    if (!tickerLeftUnpainted)
        return;
    tickerLeftUnpainted = false;
    drawTicker(canvas(Canvas::TickerCanvas), tickerTextCache());
}

} // namespace

void paintLcdStrip(int32_t elapsedSeconds, int32_t lengthSeconds, int32_t selectedRow, int32_t rowCount)
{
    QImage &lcd = canvas(Canvas::LcdCanvas);
    static LastPainted<LcdInputs> last;
    const LcdInputs inputs{elapsedSeconds, lengthSeconds, {selectedRow, rowCount}};
    if (!last.needsPainting(lcd, inputs)) {
        setControlImage(Control::LcdView, &lcd);
        return;
    }
    LcdTexts &texts = lcdTexts();
    const QStaticText &elapsedText =
        texts.elapsed.forKey(elapsedSeconds, [&] { return labelled(kElapsedLabel, elapsedReading(elapsedSeconds)); });
    const QStaticText &lengthText =
        texts.length.forKey(lengthSeconds, [&] { return labelled(kLengthLabel, lengthReading(lengthSeconds)); });
    const QStaticText &counterText = texts.counter.forKey(CounterKey{selectedRow, rowCount}, [&] {
        return QString::fromStdString(trackCounterReading(selectedRow, rowCount));
    });

    {
        QPainter painter(&lcd);
        painter.drawImage(0, 0, skinImage(SkinImage::LcdBackground));
        prepareTextPainter(painter);
        painter.drawStaticText(kElapsedPlace.x, kElapsedPlace.y, elapsedText);
        painter.drawStaticText(kLengthPlace.x, kLengthPlace.y, lengthText);
        painter.drawStaticText(kCounterPlace.x, kCounterPlace.y, counterText);
    }
    last.remember(lcd, inputs);
    setControlImage(Control::LcdView, &lcd);
}

void paintTicker()
{
    QImage &ticker = canvas(Canvas::TickerCanvas);
    TickerTextCache &cache = tickerTextCache();
    if (!cache.valid || cache.bytes != player.tickerText) {
        cache.bytes = player.tickerText;
        ++cache.version;
        const QString text = decodeSingleLineText(cache.bytes);
        cache.text = laidOut(text);
        // Measured in the font it is drawn in, so the text restarts only after it has left.
        cache.width = text.isEmpty() ? 0 : QFontMetrics(LcdFont(), &ticker).horizontalAdvance(text);
        cache.valid = true;
    }

    player.tickerX = advanceTickerX(player.tickerX, player.tickerStep, cache.width);
    // Nothing of the ticker shows while the drawer is closed, and drawing its text was most
    // of an idle tick: it keeps moving, and is drawn as it would be once it is about to show.
    tickerLeftUnpainted = controlBelowShownHeight(Control::TickerView);
    if (tickerLeftUnpainted) {
        setControlPaintHook(Control::TickerView, drawUnpaintedTicker);
        return;
    }
    drawTicker(ticker, cache);
}
