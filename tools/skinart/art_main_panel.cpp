// The front panel, MainBackground. Whatever a control covers is drawn exactly
// under it: lit meters in the meter windows, unlit keys under the push
// buttons, legends in lettering grey on flat panel black under the labels and
// volume figures, the dot-less knob cap under the knob, and grey bars in the
// title channel under the glow buttons.
#include "tools/skinart/art.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace art {

namespace {

// This is the logical size of the panel; the image is this times scale, and the rectangles and
// points below are in the same logical units.
constexpr QSize kPanelSize{400, 200};
constexpr QRect kLegendBand{16, 103, 207, 13};
constexpr QRect kVolumeSection{242, 35, 154, 146};
constexpr QRect kTitleChannel{331, 3, 60, 3};
constexpr QRectF kNameBox{236, 9, 158, 24};
// The knob is a square at kKnobPosition, so its centre lies half a side in from that corner. The
// bezel, scale dots and volume legend all centre on it.
constexpr QPointF kKnobCentre{kKnobPosition.x() + kKnobSide / 2.0, kKnobPosition.y() + kKnobSide / 2.0};

// Holds a small knob, its legend and the angle passed to drawSmallKnob for its indicator.
struct SmallControl {
    QPointF centre;
    std::string_view legend;
    double indicatorDegrees;
};
// Three knobs, 52 apart, on the same row as the phones socket.
constexpr std::array<SmallControl, 3> kSmallKnobs{{
    {{94, 143}, "NH", -40},
    {{146, 143}, "SH", 15},
    {{198, 143}, "VH", 60},
}};
constexpr QPointF kPhonesSocket{38, 143};
// Each screw sits 9.5 in from a side edge, since 400 - 9.5 = 390.5.
constexpr std::array<QPointF, 2> kLowerScrews{{{9.5, 190.5}, {390.5, 190.5}}};

constexpr QRgb kLegendInk = qRgb(172, 174, 178);

void drawCentredLegend(QImage &panel, double centreX, int y, std::string_view text, QRgb ink, PixelFont font,
                       int spacing, int scale)
{
    // The left edge is the centre minus half the measured width, rounded with halves away from
    // zero. "PHONES" at spacing 1 is 6 * 5 + 5 = 35 wide, so centre 38 gives 20.5 and the text
    // starts at 21.
    const int width = pixelTextWidth(text, font, spacing);
    drawPixelText(panel, static_cast<int>(std::lround(centreX - width / 2.0)), y, text, ink, font, spacing, scale);
}

// A flat black printed field with an engraved edge just outside it.
void drawPrintedField(QImage &panel, const QRect &field, double cornerRadius, int scale)
{
    QPainter p(&panel);
    if (scale != 1)
        p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF f(field);
    // The light ring lies half a pixel outside the field and the dark one is shifted a pixel up
    // and left. The edge therefore reads as shadowed at the top-left and lit at the bottom-right,
    // like a recess.
    p.setPen(QPen(QColor(255, 255, 255, 34), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(f.adjusted(-0.5, -0.5, 0.5, 0.5), cornerRadius + 0.5, cornerRadius + 0.5);
    p.setPen(QPen(QColor(0, 0, 0, 150), 1.0));
    p.drawRoundedRect(f.adjusted(-1.5, -1.5, -0.5, -0.5), cornerRadius + 1, cornerRadius + 1);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(kPanelBlack));
    p.drawRoundedRect(f, cornerRadius, cornerRadius);
    // The painter is ended before the direct pixel fills, so its drawing is finished before those
    // fills overwrite the centre.
    p.end();
    // The inside is exactly panel black, whatever the edge antialiasing did.
    const int inset = static_cast<int>(std::ceil(cornerRadius));
    fillRect(panel, scaledRect(field.adjusted(inset, 0, -inset, 0), scale), kPanelBlack);
    fillRect(panel, scaledRect(field.adjusted(0, inset, 0, -inset), scale), kPanelBlack);
}

void drawMeterWindows(QImage &panel, const QImage &meterFaceLit, int scale)
{
    for (QPoint at : kMeterWindowPositions) {
        // The frame reaches 2 logical pixels past the meter on every side, and the bevel is 2 *
        // scale device pixels wide, so it fills exactly that border. A dark top-left and a light
        // bottom-right make it read as sunk.
        const QRect frame = scaledRect(QRect(at - QPoint(2, 2), kMeterSize + QSize(4, 4)), scale);
        fillRect(panel, frame, qRgb(10, 10, 11));
        drawBevel(panel, frame, 2 * scale, Rgbf{4, 4, 4}, Rgbf{118, 120, 124}, 0.8f);
        QPainter p(&panel);
        // This painter is not scaled, so meterFaceLit must already be at device resolution; it is
        // placed at the window's device position.
        p.drawImage(at * scale, meterFaceLit);
    }
}

void drawKeys(QImage &panel, int scale)
{
    for (int x : kPushButtonXs) {
        const QRect key = kKeyInButton.translated(x, kPushButtonY);
        // A soft recess around each key so it sits in the plate.
        QPainter p(&panel);
        if (scale != 1)
            p.scale(scale, scale);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 90));
        // The shadow reaches 1.5 past the key on three sides and 2 below it. A faint light strip
        // one unit tall sits just under that, at the lower lip of the recess.
        p.drawRoundedRect(QRectF(key).adjusted(-1.5, -1.5, 1.5, 2.0), 2, 2);
        p.setBrush(QColor(255, 255, 255, 26));
        p.drawRect(QRectF(key.left(), key.bottom() + 2.0, key.width(), 1.0));
        p.end();
        // The key is drawn last so the unlit key covers the middle of its recess.
        drawKey(panel, key.topLeft(), false, scale);
    }
}

void drawLegends(QImage &panel, int scale)
{
    drawPrintedField(panel, kLegendBand, 1.5, scale);
    for (const LitRegion &label : kLabelRegions) {
        // Each label is centred in its region by integer halving, which leaves an odd spare pixel
        // on the right, and it is set one pixel below the region's top.
        const int width = pixelTextWidth(label.text, PixelFont::Legend, 3);
        drawPixelText(panel, label.rect.x() + (label.rect.width() - width) / 2, label.rect.y() + 1, label.text,
                      kLetteringGrey, PixelFont::Legend, 3, scale);
    }
}

void drawVolumeSection(QImage &panel, const QImage &printedCap, int scale)
{
    drawPrintedField(panel, kVolumeSection, 7, scale);
    drawKnobBezel(panel, kKnobCentre, scale);
    // The cap is blended at its device position, so it must already be at device resolution and
    // carry alpha for its round edge.
    blendOver(panel, printedCap, kKnobPosition * scale);
    // Scale dots between the bezel and the figures, one per step.
    QPainter p(&panel);
    if (scale != 1)
        p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(84, 86, 88));
    for (double degrees : kKnobDotDegrees) {
        // Angles run clockwise from straight up on a y-down image: 0 degrees lands 51.2 above the
        // centre, and 90 degrees lands 51.2 to its right.
        const double a = degrees * M_PI / 180.0;
        p.drawEllipse(kKnobCentre + QPointF(51.2 * std::sin(a), -51.2 * std::cos(a)), 0.85, 0.85);
    }
    p.end();
    for (const LitRegion &digit : kDigitRegions) {
        const int width = pixelTextWidth(digit.text, PixelFont::Legend, 1);
        // The extra 1 before halving puts an odd spare pixel on the left instead. A region 10 wide
        // with text 5 wide gives (10 - 5 + 1) / 2 = 3.
        drawPixelText(panel, digit.rect.x() + (digit.rect.width() - width + 1) / 2, digit.rect.y() + 1, digit.text,
                      kLetteringGrey, PixelFont::Legend, 1, scale);
    }
    drawCentredLegend(panel, kKnobCentre.x(), 164, "MASTER VOLUME", kLegendInk, PixelFont::Legend, 1, scale);
}

void drawTitleChannel(QImage &panel, int scale)
{
    fillRect(panel, scaledRect(kTitleChannel, scale), qRgb(11, 11, 12));
    // The bevel rectangle is one logical pixel larger on every side and one logical pixel wide, so
    // it lines the border around the channel. Dark above and left, it reads as a groove.
    drawBevel(panel, scaledRect(kTitleChannel.adjusted(-1, -1, 1, 1), scale), scale, Rgbf{0, 0, 0}, Rgbf{120, 122, 126},
              0.7f);
    for (int x : kIndicatorBarXs)
        fillRect(panel, scaledRect(QRect(x, kIndicatorBarRow, kIndicatorBarLength, 1), scale), kIndicatorUnlit);
}

void drawLowerControls(QImage &panel, int scale)
{
    // Headphone socket: a threaded nut around a dark hole.
    drawSmallKnob(panel, kPhonesSocket, 9.5, 0, scale);
    QPainter p(&panel);
    if (scale != 1)
        p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 20, 22), 1.0));
    p.setBrush(QColor(150, 152, 156));
    // The lighter nut face and the dark hole are painted over the small-knob body, which shows
    // only as the outer ring.
    p.drawEllipse(kPhonesSocket, 6.5, 6.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(4, 4, 5));
    p.drawEllipse(kPhonesSocket, 3.6, 3.6);
    p.end();
    drawCentredLegend(panel, kPhonesSocket.x(), 160, "PHONES", kLegendInk, PixelFont::Legend, 1, scale);

    for (const SmallControl &knob : kSmallKnobs) {
        drawSmallKnob(panel, knob.centre, 11.5, knob.indicatorDegrees, scale);
        drawCentredLegend(panel, knob.centre.x(), 160, knob.legend, kLegendInk, PixelFont::Legend, 2, scale);
    }
    // The fine print uses the tiny font, whose table has every letter and figure in this string.
    drawCentredLegend(panel, 120, 181, "STEREO  AUDIO  PLAYER  MODEL 400", qRgb(120, 122, 126), PixelFont::Tiny, 1,
                      scale);
    for (QPointF at : kLowerScrews)
        drawScrew(panel, at, 4.2, at.x() < 200 ? 35 : -20, scale);
}

} // namespace

// The steps run in painting order, each over the last: the brushed plate with its raised bevel,
// then meter windows, keys, legends, volume section, title channel, chrome name and lower
// controls. The result is an opaque RGB32 image of kPanelSize times scale.
QImage drawMainBackground(const QImage &meterFaceLit, const QImage &printedCap, int scale)
{
    QImage panel(kPanelSize * scale, QImage::Format_RGB32);
    fillBrushedMetal(panel, panel.rect(), Rgbf{50, 51, 54}, 6.5f, 3u, scale);
    drawBevel(panel, panel.rect(), 2 * scale, Rgbf{150, 152, 156}, Rgbf{6, 6, 7}, 0.55f);
    drawMeterWindows(panel, meterFaceLit, scale);
    drawKeys(panel, scale);
    drawLegends(panel, scale);
    drawVolumeSection(panel, printedCap, scale);
    drawTitleChannel(panel, scale);
    drawChromeText(panel, kNameBox, QStringLiteral("QUORVEL"), QStringLiteral("URW Gothic"), 22, scale);
    drawLowerControls(panel, scale);
    return panel;
}

} // namespace art
