// skin_contact_sheet OUTPUT.png
// Decodes the embedded skin the way the player does and lays all 35 images
// out on a checkerboard (so alpha shows), each with its name, in every set
// side by side at the set's own pixels: 1x, 2x, 3x.
#include "skin/embedded_skin.h"
#include "skin/skin.h"

#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace {

// The sheet's pixel width. Cells wrap to a new row before exceeding it.
constexpr int kSheetWidth = 2480;
constexpr int kMargin = 12;
constexpr int kCaptionHeight = 16;
// The last entry of kSkinScales sets each cell's height.
constexpr int kLargestScale = kSkinScales.back();
constexpr int kMinCellWidth = 190; // room for the caption

// Every image of every set, at its own pixels (device pixel ratio 1).
using ImageSets = std::array<std::array<QImage, kSkinImageCount>, kSkinScales.size()>;

// Each set is made current in turn with useSkinScale. Every image is copied and set to ratio 1 so
// the sheet draws it at its own pixel size.
ImageSets decodeEverySet()
{
    ImageSets sets;
    for (std::size_t set = 0; set < kSkinScales.size(); ++set) {
        useSkinScale(kSkinScales[set]);
        for (std::size_t i = 0; i < kSkinImageCount; ++i) {
            sets[set][i] = skinImage(static_cast<SkinImage>(i)).copy();
            sets[set][i].setDevicePixelRatio(1);
        }
    }
    return sets;
}

void fillChecker(QPainter &painter, const QRect &area)
{
    constexpr int kSquare = 6;
    painter.save();
    // The clip stops squares at the right and bottom edges from spilling past the image area.
    painter.setClipRect(area);
    for (int y = area.top(); y <= area.bottom(); y += kSquare)
        for (int x = area.left(); x <= area.right(); x += kSquare) {
            // Square parity is counted from the area's own corner, so every image starts on a
            // light square.
            const bool light = ((x - area.left()) / kSquare + (y - area.top()) / kSquare) % 2 == 0;
            painter.fillRect(QRect(x, y, kSquare, kSquare), light ? QColor(200, 200, 200) : QColor(150, 150, 150));
        }
    painter.restore();
}

QSize cellSize(const QImage &image)
{
    // A null image still reserves a 40 by 20 slot, so its failed caption has a place.
    const QSize size = image.isNull() ? QSize(40, 20) : image.size();
    int setsWidth = 0;
    for (int scale : kSkinScales)
        setsWidth += size.width() * scale + kMargin;
    // For a 10 by 10 image, the width is 22 + 32 + 42 + 12 = 108, raised to the 190 minimum. The
    // height is 30 + 16 + 12 = 58.
    return {std::max(kMinCellWidth, setsWidth + kMargin), size.height() * kLargestScale + kCaptionHeight + kMargin};
}

// The front panel as a user sees it with the power on, every kind of image in
// place, from the largest set (placed in logical pixels).
QImage poweredOnPreview()
{
    // This leaves the largest set current. The panel copy keeps its device pixel ratio, so the
    // draw positions below are logical pixels.
    useSkinScale(kLargestScale);
    QImage panel = skinImage(SkinImage::MainBackground).copy();
    QPainter p(&panel);
    p.drawImage(10, 10, skinImage(SkinImage::MeterFaceLit));
    p.drawImage(120, 10, skinImage(SkinImage::MeterFaceLit));
    p.drawImage(66, 76, skinImage(SkinImage::ButtonGlow));
    p.drawImage(25, 105, skinImage(SkinImage::LabelMp3Lit));
    p.drawImage(127, 105, skinImage(SkinImage::LabelOpenLit));
    p.drawImage(330, 0, skinImage(SkinImage::TitleButtonGlow));
    p.drawImage(372, 67, DigitLit(7));
    p.drawImage(284, 67, KnobImage(7));
    p.end();
    // Resetting the ratio to 1 lets the sheet draw the preview at its full pixel size.
    panel.setDevicePixelRatio(1);
    return panel;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: skin_contact_sheet OUTPUT.png\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    LoadSkin();
    const ImageSets sets = decodeEverySet();
    const QImage preview = poweredOnPreview();

    // Flow the cells into rows; a cell is sized by the image's 1x set.
    std::vector<QRect> cells;
    // A cell wraps to a new row only when the row already holds one, so a cell wider than the
    // sheet still gets a row to itself.
    int x = kMargin, y = kMargin, rowHeight = 0;
    for (std::size_t i = 0; i < kSkinImageCount; ++i) {
        const QSize size = cellSize(sets[0][i]);
        if (x + size.width() > kSheetWidth && x > kMargin) {
            x = kMargin;
            y += rowHeight;
            rowHeight = 0;
        }
        cells.emplace_back(QPoint(x, y), size);
        x += size.width();
        rowHeight = std::max(rowHeight, size.height());
    }

    const int previewTop = y + rowHeight + kMargin;
    QImage sheet(kSheetWidth, previewTop + kCaptionHeight + preview.height() + kMargin, QImage::Format_RGB32);
    sheet.fill(QColor(64, 64, 68));
    QPainter painter(&sheet);
    for (std::size_t i = 0; i < kSkinImageCount; ++i) {
        const QImage &image = sets[0][i];
        const QRect cell = cells[i];
        painter.setPen(Qt::white);
        const QString caption =
            QString::fromLatin1(kSkinImageNames[i].data(), static_cast<qsizetype>(kSkinImageNames[i].size())) +
            QStringLiteral("  %1 x %2%3  (1x 2x 3x)")
                .arg(image.width())
                .arg(image.height())
                .arg(image.hasAlphaChannel() ? QStringLiteral(" alpha") : QString());
        // The text baseline sits 12 pixels into the 16-pixel caption band. The "(failed)" note
        // reflects only the 1x image.
        painter.drawText(cell.topLeft() + QPoint(0, 12),
                         image.isNull() ? caption + QStringLiteral("  (failed)") : caption);
        QPoint at = cell.topLeft() + QPoint(0, kCaptionHeight);
        for (std::size_t set = 0; set < kSkinScales.size(); ++set) {
            const QImage &drawn = sets[set][i];
            // A null image in any set is skipped without leaving a slot.
            if (drawn.isNull())
                continue;
            fillChecker(painter, QRect(at, drawn.size()));
            painter.drawImage(at, drawn);
            at += QPoint(drawn.width() + kMargin, 0);
        }
    }
    painter.setPen(Qt::white);
    painter.drawText(
        QPoint(kMargin, previewTop + 12),
        QStringLiteral("MainBackground with the power on, 3x set: a hovered key and power button, lit labels, step 7"));
    painter.drawImage(QPoint(kMargin, previewTop + kCaptionHeight), preview);
    painter.end();
    // Failing to save exits with 1; a wrong argument count exits with 2.
    if (!sheet.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "skin_contact_sheet: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
