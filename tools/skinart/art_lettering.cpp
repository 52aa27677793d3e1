// Printed lettering. Legends this small read best as hand-set pixel glyphs in
// one flat ink (which also lets the lit art swap that ink exactly); only the
// large chrome name is drawn from an outline font.
#include "tools/skinart/art.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace art {

namespace {

// Each glyph is a grid of equal-length rows joined by single spaces, with '#' for ink and any
// other character blank. The width comes from the first row and the row count from the string
// length, so every row must be the same length for the indexing in glyphInk and drawScaledGlyph to
// land on the right cells.
struct Glyph {
    char character;
    std::string_view rows; // rows separated by spaces, '#' is ink
};

// 5 x 7 capitals and figures for panel legends.
constexpr Glyph kLegendGlyphs[] = {
    {'A', ".###. #...# #...# ##### #...# #...# #...#"},
    {'B', "####. #...# #...# ####. #...# #...# ####."},
    {'C', ".###. #...# #.... #.... #.... #...# .###."},
    {'D', "####. #...# #...# #...# #...# #...# ####."},
    {'E', "##### #.... #.... ####. #.... #.... #####"},
    {'F', "##### #.... #.... ####. #.... #.... #...."},
    {'G', ".###. #...# #.... #.### #...# #...# .###."},
    {'H', "#...# #...# #...# ##### #...# #...# #...#"},
    {'I', "### .#. .#. .#. .#. .#. ###"},
    {'J', "..### ...#. ...#. ...#. ...#. #..#. .##.."},
    {'K', "#...# #..#. #.#.. ##... #.#.. #..#. #...#"},
    {'L', "#.... #.... #.... #.... #.... #.... #####"},
    {'M', "#...# ##.## #.#.# #.#.# #...# #...# #...#"},
    {'N', "#...# ##..# #.#.# #.#.# #..## #...# #...#"},
    {'O', ".###. #...# #...# #...# #...# #...# .###."},
    {'P', "####. #...# #...# ####. #.... #.... #...."},
    {'Q', ".###. #...# #...# #...# #.#.# #..#. .##.#"},
    {'R', "####. #...# #...# ####. #.#.. #..#. #...#"},
    {'S', ".#### #.... #.... .###. ....# ....# ####."},
    {'T', "##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#.."},
    {'U', "#...# #...# #...# #...# #...# #...# .###."},
    {'V', "#...# #...# #...# #...# #...# .#.#. ..#.."},
    {'W', "#...# #...# #...# #.#.# #.#.# ##.## #...#"},
    {'X', "#...# #...# .#.#. ..#.. .#.#. #...# #...#"},
    {'Y', "#...# #...# .#.#. ..#.. ..#.. ..#.. ..#.."},
    {'Z', "##### ....# ...#. ..#.. .#... #.... #####"},
    {'0', ".###. #...# #...# #...# #...# #...# .###."},
    {'1', ".#. ##. .#. .#. .#. .#. ###"},
    {'2', ".###. #...# ....# ...#. ..#.. .#... #####"},
    {'3', "####. ....# ....# .###. ....# ....# ####."},
    {'4', "...#. ..##. .#.#. #..#. ##### ...#. ...#."},
    {'5', "##### #.... ####. ....# ....# #...# .###."},
    {'6', "..##. .#... #.... ####. #...# #...# .###."},
    {'7', "##### ....# ...#. ..#.. .#... .#... .#..."},
    {'8', ".###. #...# #...# .###. #...# #...# .###."},
    {'9', ".###. #...# #...# .#### ....# ...#. .##.."},
    {'-', "... ... ... ### ... ... ..."},
    {'+', "..... ..#.. ..#.. ##### ..#.. ..#.. ....."},
    {'.', ". . . . . . #"},
    {' ', "... ... ... ... ... ... ..."},
};

// 3 x 5 figures and capitals for the meter scales and fine print.
constexpr Glyph kTinyGlyphs[] = {
    {'0', "### #.# #.# #.# ###"},
    {'1', ".#. ##. .#. .#. ###"},
    {'2', "### ..# ### #.. ###"},
    {'3', "### ..# .## ..# ###"},
    {'4', "#.# #.# ### ..# ..#"},
    {'5', "### #.. ### ..# ###"},
    {'6', "### #.. ### #.# ###"},
    {'7', "### ..# ..# .#. .#."},
    {'8', "### #.# ### #.# ###"},
    {'9', "### #.# ### ..# ###"},
    {'-', "... ... ### ... ..."},
    {'+', "... .#. ### .#. ..."},
    {'.', ". . . . #"},
    {':', ". # . # ."},
    {' ', ".. .. .. .. .."},
    {'A', ".#. #.# ### #.# #.#"},
    {'B', "##. #.# ##. #.# ##."},
    {'C', ".## #.. #.. #.. .##"},
    {'D', "##. #.# #.# #.# ##."},
    {'E', "### #.. ##. #.. ###"},
    {'F', "### #.. ##. #.. #.."},
    {'G', ".## #.. #.# #.# .##"},
    {'H', "#.# #.# ### #.# #.#"},
    {'I', "### .#. .#. .#. ###"},
    {'K', "#.# #.# ##. #.# #.#"},
    {'L', "#.. #.. #.. #.. ###"},
    {'M', "#...# ##.## #.#.# #...# #...#"},
    {'N', "#..# ##.# #.## #..# #..#"},
    {'O', "### #.# #.# #.# ###"},
    {'P', "##. #.# ##. #.. #.."},
    {'Q', ".#. #.# #.# ##. .##"},
    {'R', "##. #.# ##. #.# #.#"},
    {'S', ".## #.. .#. ..# ##."},
    {'T', "### .#. .#. .#. .#."},
    {'U', "#.# #.# #.# #.# ###"},
    {'V', "#.# #.# #.# #.# .#."},
    {'W', "#...# #...# #.#.# #.#.# .#.#."},
    {'X', "#.# #.# .#. #.# #.#"},
    {'Y', "#.# #.# .#. .#. .#."},
};

// A linear search returns the first entry with the character, or nullptr when the chosen table
// lacks it, such as lowercase letters or 'J' and 'Z' in the tiny set. Any font other than Legend
// searches the tiny table.
const Glyph *findGlyph(char c, PixelFont font)
{
    auto search = [c](const auto &table) -> const Glyph * {
        const auto it =
            std::find_if(std::begin(table), std::end(table), [c](const Glyph &g) { return g.character == c; });
        return it == std::end(table) ? nullptr : &*it;
    };
    return font == PixelFont::Legend ? search(kLegendGlyphs) : search(kTinyGlyphs);
}

int glyphWidth(const Glyph &glyph)
{
    // The first row ends at the first space, so a single-row glyph with no space is as wide as its
    // whole string.
    const auto end = glyph.rows.find(' ');
    return static_cast<int>(end == std::string_view::npos ? glyph.rows.size() : end);
}

} // namespace

// Sums each known glyph's width plus the gap, then drops the gap after the last one. For "NH" in
// the legend font with spacing 2 that is 5 + 2 + 5 + 2 = 14, minus 2, giving 12. Unknown
// characters add nothing, just as drawPixelText skips them without advancing, and text with no
// known glyph measures 0.
int pixelTextWidth(std::string_view text, PixelFont font, int spacing)
{
    int width = 0;
    for (char c : text) {
        if (const Glyph *glyph = findGlyph(c, font))
            width += glyphWidth(*glyph) + spacing;
    }
    return width > 0 ? width - spacing : 0;
}

namespace {

// Cells outside the grid read as blank, so the neighbour tests in drawScaledGlyph treat everything
// beyond the glyph's border as empty.
bool glyphInk(const Glyph &glyph, int column, int row)
{
    const int width = glyphWidth(glyph);
    if (column < 0 || row < 0 || column >= width)
        return false;
    // Each row takes width + 1 characters with its separator, so row 2, column 3 of a 5-wide glyph
    // sits at 2 * 6 + 3 = 15. Rows past the last give an index past the end and read as blank.
    const std::size_t at = static_cast<std::size_t>(row * (width + 1) + column);
    return at < glyph.rows.size() && glyph.rows[at] == '#';
}

// One glyph at `scale` device pixels per cell, rounded the way EPX does it: a
// corner of a cell takes the ink of its two neighbours towards that corner
// when those agree and the two opposite ones disagree with them, so stair
// steps become diagonals while straight strokes stay solid.
void drawScaledGlyph(QImage &image, QPoint topLeft, const Glyph &glyph, QRgb colour, int scale)
{
    const int width = glyphWidth(glyph);
    // Rows of width w plus their separators take h * (w + 1) - 1 characters, so adding one and
    // dividing recovers h. A 5 x 7 glyph has 41 characters, and 42 / 6 = 7.
    const int height = static_cast<int>((glyph.rows.size() + 1) / static_cast<std::size_t>(width + 1));
    for (int y = 0; y < height * scale; ++y) {
        for (int x = 0; x < width * scale; ++x) {
            const int column = x / scale, row = y / scale;
            // fx and fy are the centre of this device pixel within its cell, on a 0 to 1 scale; at
            // scale 3 they take 1/6, 0.5 and 5/6.
            const double fx = (x % scale + 0.5) / scale, fy = (y % scale + 0.5) / scale;
            bool ink = glyphInk(glyph, column, row);
            // Only sub-pixels off both centre lines and near enough to a corner are rounded. At
            // scale 2 every sub-pixel scores 0.25 + 0.25 = 0.5 and qualifies. At scale 4 the outer
            // ring qualifies, but the inner four score 0.375 + 0.375 = 0.75 and keep the cell's
            // own ink. At scale 3 the middle row and column sit exactly on 0.5 and are excluded.
            if (fx != 0.5 && fy != 0.5 && std::min(fx, 1 - fx) + std::min(fy, 1 - fy) < 0.7) {
                // side and vertical point from the cell towards the corner this sub-pixel lies in.
                const int side = fx < 0.5 ? -1 : 1, vertical = fy < 0.5 ? -1 : 1;
                const bool towardsH = glyphInk(glyph, column + side, row);
                const bool towardsV = glyphInk(glyph, column, row + vertical);
                const bool awayH = glyphInk(glyph, column - side, row);
                const bool awayV = glyphInk(glyph, column, row - vertical);
                // The corner changes only on a clean step: both neighbours towards it agree, both
                // neighbours away from it agree, and the two pairs differ. This can add ink in an
                // inner notch or remove it at an outer corner. Along a straight stroke the towards
                // and away cells match, so the stroke stays solid.
                if (towardsH == towardsV && awayH == awayV && towardsH != awayH)
                    ink = towardsH;
            }
            const QPoint at = topLeft + QPoint(x, y);
            // Pixels outside the image are dropped, so text may run off any edge.
            if (ink && image.rect().contains(at))
                image.setPixel(at, colour);
        }
    }
}

} // namespace

// x and y are logical pixels. Above scale 1 the glyph origin is multiplied by scale, so the image
// must be that much larger. The advance stays in logical units, which gives a run of text the same
// layout at every scale.
void drawPixelText(QImage &image, int x, int y, std::string_view text, QRgb colour, PixelFont font, int spacing,
                   int scale)
{
    for (char c : text) {
        const Glyph *glyph = findGlyph(c, font);
        if (!glyph)
            continue;
        const int width = glyphWidth(*glyph);
        if (scale != 1) {
            drawScaledGlyph(image, QPoint(x, y) * scale, *glyph, colour, scale);
            x += width + spacing;
            continue;
        }
        // At scale 1 the row string is walked directly: a space starts the next row, '#' sets a
        // pixel, and any other character only moves one column on.
        int row = 0, column = 0;
        for (char cell : glyph->rows) {
            if (cell == ' ') {
                ++row;
                column = 0;
                continue;
            }
            if (cell == '#' && image.rect().contains(x + column, y + row))
                image.setPixel(x + column, y + row, colour);
            ++column;
        }
        x += width + spacing;
    }
}

void drawChromeText(QImage &image, const QRectF &box, const QString &text, const QString &family, int pixelHeight,
                    int scale)
{
    // The outline is built at pixelHeight in logical units and the painter is scaled afterwards,
    // so the lettering keeps its shape at every scale. Letter spacing is 12% of the height, which
    // is 2.64 px at 22.
    QFont font(family);
    font.setPixelSize(pixelHeight);
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, pixelHeight * 0.12);
    font.setHintingPreference(QFont::PreferNoHinting);
    QPainterPath path;
    // addText puts the baseline at y = 0, so the path lies mostly above it. Recentring on the
    // bounding box then puts the visual centre of the ink, not the baseline, on the box centre.
    path.addText(0, 0, font, text);
    const QRectF bounds = path.boundingRect();
    path.translate(box.center() - bounds.center());
    // The bounds are measured again after the move so the gradient spans the letters where they
    // are now drawn.
    const QRectF glyphs = path.boundingRect();

    QPainter painter(&image);
    if (scale != 1)
        painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Engraved look: a dark shadow below right, a faint light edge above left.
    painter.setBrush(QColor(0, 0, 0, 190));
    // Both offset copies are painted before the face, which then covers them except for the
    // slivers left along the offset edges.
    painter.drawPath(path.translated(1.0, 1.2));
    painter.setBrush(QColor(255, 255, 255, 40));
    painter.drawPath(path.translated(-0.6, -0.6));

    // The gradient runs vertically from the top to the bottom of the letters. The sharp drop
    // between 0.49 and 0.52 makes a dark horizon line across the middle of each letter.
    QLinearGradient chrome(glyphs.topLeft(), glyphs.bottomLeft());
    chrome.setColorAt(0.00, QColor(250, 252, 255));
    chrome.setColorAt(0.30, QColor(196, 202, 210));
    chrome.setColorAt(0.49, QColor(120, 126, 134));
    chrome.setColorAt(0.52, QColor(62, 66, 72));
    chrome.setColorAt(0.70, QColor(150, 156, 164));
    chrome.setColorAt(1.00, QColor(232, 236, 242));
    painter.setBrush(chrome);
    painter.setPen(QPen(QColor(28, 30, 34, 150), 0.5));
    painter.drawPath(path);
}

} // namespace art
