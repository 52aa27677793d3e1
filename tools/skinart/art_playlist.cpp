// The playlist drawer, PlaylistBackground: the glowing LCD window (whose face
// the program repaints from LcdBackground, a copy of it), the progress groove
// and its scale, the list frame and the footer.
#include "tools/skinart/art.h"

#include <QPainter>

#include <cmath>

namespace art {

namespace {

// The panel size and every rect below are logical pixels, multiplied out by scaledRect or by
// scale.
constexpr QSize kPanelSize{400, 400};
constexpr QRect kLcdBezel{16, 3, 368, 62};
constexpr QRect kLcdRecess{21, 8, 358, 55};
constexpr QRect kProgressGroove{29, 67, 342, 4};
constexpr int kScaleFirstX = 30, kScaleLastX = 369, kScaleTickY = 72;
constexpr QRect kListFrame{18, 85, 365, 281};
constexpr QRect kListInside{22, 89, 358, 272};
constexpr int kHeaderSeparatorRow = 105;
constexpr int kFooterTop = 369;
// drawPlaylistBackground gives the four screws above y 200 one angle and the two at the bottom
// another.
constexpr std::array<QPointF, 6> kScrews{{
    {8.5, 8.5},
    {391.5, 8.5},
    {8.5, 35.5},
    {391.5, 35.5},
    {8.5, 385.5},
    {391.5, 385.5},
}};

// (x, y): the device pixel in the face, evaluated at its centre in logical pixels.
Rgbf lcdGlow(int x, int y, int scale)
{
    // u and v run from 0 to 1 across the LCD region at the centre of each device pixel. At u = 0,
    // across is 1 - 0.32 = 0.68; at u = 0.5 it is 1.
    const auto s = static_cast<float>(scale);
    const float u = (static_cast<float>(x) + 0.5f) / s / kLcdRegion.width();
    const float v = (static_cast<float>(y) + 0.5f) / s / kLcdRegion.height();
    // Backlight strongest in the middle, a little weaker towards the ends.
    const float across = 1.0f - 0.32f * std::pow(std::abs(u - 0.5f) * 2.0f, 2.2f);
    const float down = 1.0f - 0.18f * std::pow(std::abs(v - 0.55f) * 2.0f, 2.0f);
    const float k = across * down;
    // Red saturates while green and blue fall with k squared and cubed, so the edges turn deeper
    // orange. At k = 1 the colour is (255,166,52); at k = 0.68 it is about (177,114,25).
    Rgbf c{255.0f * std::min(1.0f, k * 1.02f), 70.0f + 96.0f * k * k, 12.0f + 40.0f * k * k * k};
    // Faint cell pattern of the liquid-crystal panel: one device pixel between cells.
    const int cell = 3 * scale;
    // Cells are 3 logical pixels wide. The last device pixel of each cell is dimmed 2.2%; at scale
    // 2 that is every x where x % 6 == 5.
    if (x % cell == cell - 1 || y % cell == cell - 1)
        c = scaled(c, 0.978f);
    // The window's inner shadow along its top and left edges.
    const float logicalX = (static_cast<float>(x) + 0.5f) / s - 0.5f;
    const float logicalY = (static_cast<float>(y) + 0.5f) / s - 0.5f;
    const float shadow = std::max(std::exp(-logicalY / 1.8f) * 0.55f, std::exp(-logicalX / 1.8f) * 0.45f);
    c = scaled(c, 1.0f - shadow);
    // Reflection on the glass across the upper half.
    if (logicalY < kLcdRegion.height() / 2)
        c = mix(c, Rgbf{255, 236, 200}, 0.05f * (1.0f - v * 2.0f));
    return c;
}

Rgbf tickerGradient(float y)
{
    // t is 0 on the ticker's top row and 1 on its bottom row, with the middle colour stop at 55%.
    const float t = y / static_cast<float>(kTickerInLcd.height() - 1);
    const Rgbf top{74, 20, 8}, middle{170, 66, 14}, bottom{255, 150, 40};
    return t < 0.55f ? mix(top, middle, t / 0.55f) : mix(middle, bottom, (t - 0.55f) / 0.45f);
}

void drawLcdFace(QImage &panel, int scale)
{
    const auto s = static_cast<float>(scale);
    // The loop walks device pixels of the LCD region. Inside the ticker the glow is replaced by
    // the gradient. A one-logical-pixel ring around it is darkened: the row below by 0.78 and the
    // other sides by 0.55.
    for (int y = 0; y < kLcdRegion.height() * scale; ++y) {
        for (int x = 0; x < kLcdRegion.width() * scale; ++x) {
            Rgbf c = lcdGlow(x, y, scale);
            const QRect ticker = kTickerInLcd;
            const int column = x / scale, row = y / scale;
            if (ticker.contains(column, row)) {
                // The row is passed to tickerGradient in logical pixels measured from the ticker's
                // top, at the pixel centre.
                c = tickerGradient((static_cast<float>(y) + 0.5f) / s - 0.5f - static_cast<float>(ticker.top()));
            } else if (ticker.adjusted(-1, -1, 1, 1).contains(column, row)) {
                c = scaled(c, row == ticker.bottom() + 1 ? 0.78f : 0.55f);
            }
            panel.setPixel(kLcdRegion.topLeft() * scale + QPoint(x, y), toRgb(c));
        }
    }
}

void drawLcdWindow(QImage &panel, int scale)
{
    // Each layer is painted over the last: bezel, recess, then face. The recess gives the two
    // bevel colours the other way round from the bezel.
    fillRect(panel, scaledRect(kLcdBezel, scale), qRgb(16, 16, 17));
    drawBevel(panel, scaledRect(kLcdBezel, scale), 3 * scale, Rgbf{150, 152, 156}, Rgbf{4, 4, 4}, 0.55f);
    fillRect(panel, scaledRect(kLcdRecess, scale), qRgb(6, 6, 6));
    drawBevel(panel, scaledRect(kLcdRecess, scale), 3 * scale, Rgbf{0, 0, 0}, Rgbf{70, 72, 75}, 0.6f);
    drawLcdFace(panel, scale);
}

void drawProgressScale(QImage &panel, int scale)
{
    fillRect(panel, scaledRect(kProgressGroove, scale), qRgb(12, 12, 13));
    drawBevel(panel, scaledRect(kProgressGroove, scale), scale, Rgbf{0, 0, 0}, Rgbf{120, 122, 126}, 0.75f);
    constexpr int kTicks = 20;
    const QRgb tickInk = qRgb(150, 152, 156);
    for (int i = 0; i <= kTicks; ++i) {
        // Integer division places the ticks. At i = 10, x = 30 + 339 * 10 / 20 = 199.
        const int x = kScaleFirstX + (kScaleLastX - kScaleFirstX) * i / kTicks;
        // Tick lengths are 4 at 0, 50 and 100, 2 at even steps and 1 at odd steps.
        const int length = i % 10 == 0 ? 4 : (i % 2 == 0 ? 2 : 1);
        fillRect(panel, scaledRect(QRect(x, kScaleTickY, 1, length), scale), tickInk);
    }
    drawPixelText(panel, kScaleFirstX + 4, kScaleTickY + 1, "0", tickInk, PixelFont::Tiny, 1, scale);
    drawPixelText(panel, (kScaleFirstX + kScaleLastX) / 2 + 4, kScaleTickY + 1, "50", tickInk, PixelFont::Tiny, 1,
                  scale);
    drawPixelText(panel, kScaleLastX - 4 - pixelTextWidth("100", PixelFont::Tiny, 1), kScaleTickY + 1, "100", tickInk,
                  PixelFont::Tiny, 1, scale);
}

void drawListFrame(QImage &panel, int scale)
{
    // The painter works in logical coordinates. It is ended before fillRect writes pixels directly
    // into the same image.
    QPainter p(&panel);
    if (scale != 1)
        p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer(kListFrame);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 30));
    // A faint highlight shifted one pixel down and right shows along the frame's lower edges.
    p.drawRoundedRect(outer.adjusted(0, 0, 1, 1), 6, 6);
    p.setBrush(QColor(12, 12, 13));
    p.drawRoundedRect(outer, 6, 6);
    p.setBrush(QColor(34, 34, 36));
    p.drawRoundedRect(outer.adjusted(1.5, 1.5, -1.5, -1.5), 4.5, 4.5);
    p.end();
    fillRect(panel, scaledRect(kListInside, scale), art::kPanelBlack);
    fillRect(panel, scaledRect(QRect(kListInside.left(), kHeaderSeparatorRow, kListInside.width(), 1), scale),
             qRgb(44, 44, 46));
}

void drawFooter(QImage &panel, int scale)
{
    // The strip sits a shade deeper than the plate above it.
    for (int y = (kFooterTop + 2) * scale; y < (kPanelSize.height() - 2) * scale; ++y) {
        for (int x = 2 * scale; x < (kPanelSize.width() - 2) * scale; ++x) {
            const QRgb c = panel.pixel(x, y);
            panel.setPixel(x, y, qRgb(qRed(c) * 13 / 16, qGreen(c) * 13 / 16, qBlue(c) * 13 / 16));
        }
    }
    // A dark row over a light row forms the groove at the top of the footer.
    fillRect(panel, scaledRect(QRect(2, kFooterTop, 396, 1), scale), qRgb(14, 14, 15));
    fillRect(panel, scaledRect(QRect(2, kFooterTop + 1, 396, 1), scale), qRgb(86, 88, 92));
    const QRgb ink = qRgb(150, 152, 156);
    drawPixelText(panel, 20, 382, "QUORVEL  PLAYLIST", ink, PixelFont::Legend, 1, scale);
    const char *version = "VER 1.0";
    drawPixelText(panel, 380 - pixelTextWidth(version, PixelFont::Legend, 1), 382, version, ink, PixelFont::Legend, 1,
                  scale);
}

} // namespace

QImage drawPlaylistBackground(int scale)
{
    QImage panel(kPanelSize * scale, QImage::Format_RGB32);
    // The order matters: metal, bevel, then each part over it. drawFooter darkens whatever is
    // beneath it, and the screws go on last.
    fillBrushedMetal(panel, panel.rect(), Rgbf{50, 51, 54}, 6.5f, 5u, scale);
    drawBevel(panel, panel.rect(), 2 * scale, Rgbf{150, 152, 156}, Rgbf{6, 6, 7}, 0.55f);
    drawLcdWindow(panel, scale);
    drawProgressScale(panel, scale);
    drawListFrame(panel, scale);
    drawFooter(panel, scale);
    for (QPointF at : kScrews)
        drawScrew(panel, at, 4.0, at.y() < 200 ? 30 : -40, scale);
    return panel;
}

} // namespace art
