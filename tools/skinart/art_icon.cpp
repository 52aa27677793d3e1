// The application icon: the volume knob cap on the dark panel, ringed by the
// orange backlight of the lit VU meter. The bitmap sizes are all drawn from one
// large master, so they agree; the SVG repeats the same shapes as vectors.
#include "tools/skinart/art_icon.h"

#include "tools/skinart/art.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>

namespace art {

namespace {

// Every bitmap size is a smooth rescale of this single 512-pixel image.
constexpr int kMasterSide = 512;
// Proportions of the icon, as fractions of its side.
constexpr double kCornerRadius = 0.14;
constexpr double kPanelInset = 0.04;
// Radii run glow > bezel > cap, so the glow shows only as the ring between 0.33 and 0.44 of the
// side, and the bezel shows between 0.29 and 0.33.
constexpr double kGlowRadius = 0.44;
constexpr double kBezelRadius = 0.33;
constexpr double kCapRadius = 0.29;
// The knob's step 5 puts its dot almost straight up, as a rested knob looks.
constexpr int kIconKnobStep = 5;
// At scale 3 the knob image is 240 pixels across before it is enlarged onto the master.
constexpr int kIconKnobScale = 3;

// The lit meter face's backlight, centre to edge.
const QColor kGlowCentre(255, 214, 128);
const QColor kGlowMiddle(250, 160, 52);
const QColor kGlowEdge(186, 86, 18);

// At side 512 the inset is 20.48, giving a 471.04-pixel square with corner radius 71.68.
QPainterPath panelShape(double side)
{
    const double inset = side * kPanelInset;
    QPainterPath path;
    path.addRoundedRect(QRectF(inset, inset, side - 2 * inset, side - 2 * inset), side * kCornerRadius,
                        side * kCornerRadius);
    return path;
}

// Layers are painted in order, each over the last: brushed metal clipped to the panel, the
// backlight disc, a kKnobGap disc for the bezel, the knob, and then the outline. The gap disc
// matches the colour of the knob's partly transparent rim pixels, so the rim blends into it.
QImage drawMaster()
{
    const double side = kMasterSide;
    const QPointF centre(side / 2, side / 2);

    QImage metal(kMasterSide, kMasterSide, QImage::Format_RGB32);
    fillBrushedMetal(metal, metal.rect(), Rgbf{34, 35, 37}, 5.0f, 7u, 1);

    // Starts fully transparent, so everything outside the rounded panel stays clear.
    QImage master(kMasterSide, kMasterSide, QImage::Format_ARGB32_Premultiplied);
    master.fill(Qt::transparent);
    QPainter p(&master);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    const QPainterPath panel = panelShape(side);
    p.setClipPath(panel);
    p.drawImage(0, 0, metal);

    QRadialGradient glow(centre, side * kGlowRadius);
    glow.setColorAt(0.0, kGlowCentre);
    // This offset is 0.33 / 0.44 = 0.75, so the middle colour falls exactly at the bezel's edge.
    // Only the stops from 0.75 to 1 stay visible around it.
    glow.setColorAt(kBezelRadius / kGlowRadius, kGlowMiddle);
    glow.setColorAt(0.85, QColor(kGlowEdge.red(), kGlowEdge.green(), kGlowEdge.blue(), 150));
    glow.setColorAt(1.0, QColor(kGlowEdge.red(), kGlowEdge.green(), kGlowEdge.blue(), 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(centre, side * kGlowRadius, side * kGlowRadius);

    p.setBrush(QColor(kKnobGap));
    p.drawEllipse(centre, side * kBezelRadius, side * kBezelRadius);

    // The skin's own knob image from its largest set, enlarged so its cap fills the cap circle.
    const QImage knob = drawKnob(kIconKnobStep, true, kIconKnobScale);
    // 512 * 0.29 / 38.6 ≈ 3.85, so the 80-unit knob becomes about 308 pixels and its 38.6 cap
    // radius becomes 148.5 pixels, matching the cap circle.
    const double knobScale = side * kCapRadius / kKnobCapRadius;
    const double knobSide = kKnobSide * knobScale;
    p.drawImage(QRectF(centre.x() - knobSide / 2, centre.y() - knobSide / 2, knobSide, knobSide), knob);

    // With clipping off, the stroke of about 6.1 pixels, centred on the panel path, draws both its
    // halves.
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(6, 6, 7), side * 0.012));
    p.drawPath(panel);
    p.end();
    return master;
}

} // namespace

QImage drawAppIcon(int side)
{
    // The master is built once, on the first call, and each size is scaled from it, then converted
    // from premultiplied to plain ARGB32.
    static const QImage master = drawMaster();
    return master.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32);
}

std::string appIconSvg()
{
    // The SVG uses the same fractions on a 256 viewport. Its 0.6 opacity stands in for the
    // bitmap's alpha of 150 out of 255. The cap is a gradient disc, and the dot is a circle of one
    // tenth the cap radius, placed 0.72 of the cap radius above the centre.
    constexpr double side = 256;
    const double inset = side * kPanelInset, corner = side * kCornerRadius, middle = side / 2;
    // QColor::name() yields the #rrggbb form that SVG stop-color accepts.
    auto hex = [](const QColor &colour) { return colour.name().toStdString(); };
    char text[4096];
    std::snprintf(text, sizeof text,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%g\" height=\"%g\" viewBox=\"0 0 %g %g\">\n"
                  "  <defs>\n"
                  "    <linearGradient id=\"panel\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">\n"
                  "      <stop offset=\"0\" stop-color=\"#2c2d30\"/>\n"
                  "      <stop offset=\"1\" stop-color=\"#19191b\"/>\n"
                  "    </linearGradient>\n"
                  "    <radialGradient id=\"glow\" cx=\"0.5\" cy=\"0.5\" r=\"0.5\">\n"
                  "      <stop offset=\"0\" stop-color=\"%s\"/>\n"
                  "      <stop offset=\"%.3f\" stop-color=\"%s\"/>\n"
                  "      <stop offset=\"0.85\" stop-color=\"%s\" stop-opacity=\"0.6\"/>\n"
                  "      <stop offset=\"1\" stop-color=\"%s\" stop-opacity=\"0\"/>\n"
                  "    </radialGradient>\n"
                  "    <radialGradient id=\"cap\" cx=\"0.4\" cy=\"0.35\" r=\"0.75\">\n"
                  "      <stop offset=\"0\" stop-color=\"#8c8e92\"/>\n"
                  "      <stop offset=\"0.6\" stop-color=\"#55575b\"/>\n"
                  "      <stop offset=\"1\" stop-color=\"#2e2f32\"/>\n"
                  "    </radialGradient>\n"
                  "  </defs>\n"
                  "  <rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" rx=\"%g\" fill=\"url(#panel)\" "
                  "stroke=\"#060607\" stroke-width=\"%g\"/>\n"
                  "  <circle cx=\"%g\" cy=\"%g\" r=\"%g\" fill=\"url(#glow)\"/>\n"
                  "  <circle cx=\"%g\" cy=\"%g\" r=\"%g\" fill=\"%s\"/>\n"
                  "  <circle cx=\"%g\" cy=\"%g\" r=\"%g\" fill=\"url(#cap)\"/>\n"
                  "  <circle cx=\"%g\" cy=\"%g\" r=\"%g\" fill=\"#0e0e10\"/>\n"
                  "</svg>\n",
                  side, side, side, side, hex(kGlowCentre).c_str(), kBezelRadius / kGlowRadius,
                  hex(kGlowMiddle).c_str(), hex(kGlowEdge).c_str(), hex(kGlowEdge).c_str(), inset, inset,
                  side - 2 * inset, side - 2 * inset, corner, side * 0.012, middle, middle, side * kGlowRadius, middle,
                  middle, side * kBezelRadius, hex(QColor(kKnobGap)).c_str(), middle, middle, side * kCapRadius, middle,
                  middle - side * kCapRadius * 0.72, side * kCapRadius * 0.1);
    return text;
}

} // namespace art
