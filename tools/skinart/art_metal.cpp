// Surfaces shared by the panels: brushed metal, bevels and screws. Noise comes
// from an integer hash of the pixel position, so every run draws the same grain.
#include "tools/skinart/art.h"

#include <algorithm>
#include <cmath>

namespace art {

// Mixes the coordinates and seed with unsigned multiplies and xor-shifts, which wrap modulo 2^32.
// It keeps the top 24 bits so the result is exact as a float in [0, 1), at most 1 - 2^-24.
float hashUnit(uint32_t x, uint32_t y, uint32_t seed)
{
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return static_cast<float>(h >> 8) / 16777216.0f;
}

namespace {

float smooth(float t)
{
    // This is smoothstep: 0 maps to 0, 1 to 1 and 0.5 to 0.5. Its slope is zero at both ends, so
    // neighbouring noise cells join without a kink.
    return t * t * (3.0f - 2.0f * t);
}

// Value noise along one row, cells of `cell` pixels, each row shifted randomly.
float rowNoise(int x, int y, int cell, uint32_t seed)
{
    const uint32_t row = static_cast<uint32_t>(y);
    // Each row is shifted by up to eight cells, which keeps cell boundaries from lining up
    // vertically between rows.
    const int shifted = x + static_cast<int>(hashUnit(row, 7u, seed) * cell * 8);
    const int index = shifted / cell;
    // x must stay non-negative so that / and % give the cell and the position within it;
    // brushedGrain offsets x to keep it so.
    const float t = smooth(static_cast<float>(shifted % cell) / static_cast<float>(cell));
    const float a = hashUnit(static_cast<uint32_t>(index), row, seed);
    const float b = hashUnit(static_cast<uint32_t>(index + 1), row, seed);
    // Interpolates between the hashes of this cell and the next, then maps the result from [0, 1)
    // to [-1, 1).
    return (a + (b - a) * t) * 2.0f - 1.0f;
}

} // namespace

float brushedGrain(int x, int y, uint32_t seed, int scale)
{
    // Above 1x the streaks keep their logical length and every device row is
    // its own streak; the speckle, finer than the eye resolves there, is weaker.
    const int px = x + 4096 * scale;
    // The 4096 * scale offset keeps x non-negative down to -4096 * scale. Long streaks use cells
    // of 37 logical pixels and borrow some of the next row's noise to soften the step between
    // rows. Short streaks use 9-pixel cells and a seed of their own. At scale 1 the sum stays
    // within ±1.35, that is 0.55 + 0.2 + 0.35 + 0.25.
    const float longStreaks = rowNoise(px, y, 37 * scale, seed) * 0.55f + rowNoise(px, y + 1, 37 * scale, seed) * 0.2f;
    const float shortStreaks = rowNoise(px, y, 9 * scale, seed + 1) * 0.35f;
    const float speckle = (hashUnit(static_cast<uint32_t>(px), static_cast<uint32_t>(y), seed + 2) * 2.0f - 1.0f) *
                          0.25f / static_cast<float>(scale * scale);
    return longStreaks + shortStreaks + speckle;
}

QRgb toRgb(Rgbf c)
{
    // Each channel is clamped to 0..255 and rounded, so 260.4 becomes 255, -3 becomes 0 and 127.5
    // becomes 128.
    auto channel = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 255.0f))); };
    return qRgb(channel(c.r), channel(c.g), channel(c.b));
}

Rgbf mix(Rgbf a, Rgbf b, float t)
{
    // A linear blend where t = 0 gives a and t = 1 gives b; t is not clamped.
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgbf scaled(Rgbf c, float k)
{
    return {c.r * k, c.g * k, c.b * k};
}

void fillBrushedMetal(QImage &image, const QRect &area, Rgbf base, float grainAmount, uint32_t seed, int scale)
{
    // u and v are measured against the whole image, not the area, so lighting stays continuous
    // when separate areas are filled.
    const float width = static_cast<float>(image.width());
    const float height = static_cast<float>(image.height());
    // The area is not clipped: it must lie inside the image, because scanLine rows are written
    // directly.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            const float u = static_cast<float>(x) / width;
            const float v = static_cast<float>(y) / height;
            // Light from the upper left, and a broad soft sheen across the plate.
            const float falloff = 1.10f - 0.16f * v - 0.08f * u;
            // The sheen peaks at 0.07 along the line u = 0.62 - 0.35 v, from 62% across at the top
            // to 27% at the bottom, and fades as a Gaussian on either side.
            const float sheen = 0.07f * std::exp(-std::pow((u - 0.62f + 0.35f * v) * 3.2f, 2.0f));
            // Each device row is a streak of its own above 1x, so a logical pixel
            // already shows `scale` of them; weaker, they look as rough as at 1x.
            const float grain = brushedGrain(x, y, seed, scale) * grainAmount / static_cast<float>(scale);
            const float k = falloff + sheen;
            // Grain is added after lighting, in absolute channel units, and slightly more in blue.
            // With grainAmount 6.5 at scale 1 it moves a channel by at most about 8.8.
            line[x] = toRgb({base.r * k + grain, base.g * k + grain, base.b * k + grain * 1.08f});
        }
    }
}

void drawBevel(QImage &image, const QRect &outer, int width, Rgbf topLeft, Rgbf bottomRight, float strength)
{
    // Rings are walked from the outer edge inwards, with the weight falling linearly. Width 2 and
    // strength 0.8 blend the outer ring 0.8 towards its edge colour and the inner ring 0.4.
    for (int i = 0; i < width; ++i) {
        const float weight = strength * (1.0f - static_cast<float>(i) / static_cast<float>(width));
        const QRect ring = outer.adjusted(i, i, -i, -i);
        for (int y = ring.top(); y <= ring.bottom(); ++y) {
            for (int x = ring.left(); x <= ring.right(); ++x) {
                // A pixel on both kinds of side, such as the top-right corner, takes the top-left
                // colour.
                const bool onTopOrLeft = y == ring.top() || x == ring.left();
                const bool onBottomOrRight = y == ring.bottom() || x == ring.right();
                // Interior pixels are visited but skipped, so the work grows with the rectangle's
                // area.
                if (!onTopOrLeft && !onBottomOrRight)
                    continue;
                const QRgb old = image.pixel(x, y);
                const Rgbf here{float(qRed(old)), float(qGreen(old)), float(qBlue(old))};
                const Rgbf edge = onTopOrLeft ? topLeft : bottomRight;
                image.setPixel(x, y, toRgb(mix(here, edge, weight)));
            }
        }
    }
}

void drawScrew(QImage &image, QPointF centre, double radius, double slotDegrees, int scale)
{
    constexpr int kSamples = 4;
    const double slot = slotDegrees * M_PI / 180.0;
    const double sx = std::cos(slot), sy = std::sin(slot);
    // The box is in device pixels and covers the head plus a two-unit margin, which is enough for
    // the one-unit countersink ring.
    const QRect box(static_cast<int>(std::floor((centre.x() - radius - 2) * scale)),
                    static_cast<int>(std::floor((centre.y() - radius - 2) * scale)),
                    static_cast<int>((2 * radius + 5) * scale), static_cast<int>((2 * radius + 5) * scale));
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            Rgbf sum{0, 0, 0};
            float covered = 0;
            // Each device pixel takes 4 x 4 samples at offsets (i + 0.5) / 4, passed through
            // logicalOf and measured from the logical centre.
            for (int j = 0; j < kSamples; ++j) {
                for (int i = 0; i < kSamples; ++i) {
                    const double dx = logicalOf(x, (i + 0.5) / kSamples, scale) - centre.x();
                    const double dy = logicalOf(y, (j + 0.5) / kSamples, scale) - centre.y();
                    const double r = std::hypot(dx, dy);
                    if (r > radius + 1.0)
                        continue;
                    Rgbf c;
                    // Samples between radius and radius + 1 form the dark ring; those further out
                    // are not counted.
                    if (r > radius) {
                        c = {8, 8, 9}; // the countersink shadow
                    } else {
                        // Light comes from the upper left, where dx + dy is negative, and the dome
                        // factor darkens towards the rim, down to 0.65. At the centre k is 0.55,
                        // which gives (122.5, 123.5, 127.6) before any slot darkening.
                        const double lit = 0.55 + 0.45 * (-(dx + dy) / (radius * 1.5));
                        const double dome = 1.0 - 0.35 * (r / radius) * (r / radius);
                        const float k = static_cast<float>(std::clamp(lit * dome, 0.15, 1.0));
                        c = {40 + 150 * k, 41 + 150 * k, 44 + 152 * k};
                        // across is the distance from the slot's centre line at slotDegrees.
                        // Within 0.09 of the radius the slot is near black, out to 0.17 it only
                        // darkens, and it stops at 0.86 of the radius.
                        const double across = std::abs(dx * -sy + dy * sx);
                        if (across < radius * 0.17 && r < radius * 0.86)
                            c = across < radius * 0.09 ? Rgbf{14, 14, 15} : mix(c, Rgbf{30, 30, 32}, 0.6f);
                    }
                    sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
                    covered += 1;
                }
            }
            if (covered == 0 || !image.rect().contains(x, y))
                continue;
            // The average of the covered samples is mixed over the existing pixel by the fraction
            // covered. A pixel with 8 of 16 samples on the head ends up halfway between.
            const float coverage = covered / (kSamples * kSamples);
            const QRgb old = image.pixel(x, y);
            const Rgbf here{float(qRed(old)), float(qGreen(old)), float(qBlue(old))};
            image.setPixel(x, y, toRgb(mix(here, scaled(sum, 1.0f / covered), coverage)));
        }
    }
}

void fillRect(QImage &image, const QRect &area, QRgb colour)
{
    // The area is clipped to the image, so an area wholly outside writes nothing.
    const QRect clipped = area & image.rect();
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            image.setPixel(x, y, colour);
}

// Source-over that uses only the source alpha and always writes an opaque result. Fully
// transparent pixels are skipped, and alpha 255 returns the source exactly, since (c * 255 + 127)
// / 255 = c. The +127 rounds to the nearest value.
void blendOver(QImage &target, const QImage &source, QPoint at)
{
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            const QPoint p = at + QPoint(x, y);
            if (!target.rect().contains(p))
                continue;
            const QRgb s = source.pixel(x, y);
            const int a = qAlpha(s);
            if (a == 0)
                continue;
            const QRgb d = target.pixel(p);
            auto over = [a](int sc, int dc) { return (sc * a + dc * (255 - a) + 127) / 255; };
            target.setPixel(p, qRgb(over(qRed(s), qRed(d)), over(qGreen(s), qGreen(d)), over(qBlue(s), qBlue(d))));
        }
    }
}

} // namespace art
