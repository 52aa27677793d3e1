/*
 * Builds the tests' reference pictures without the display painters, and starts the toolkit and
 * player objects the tests run against.
 */
#include "display/tests/display_test_support.h"

#include <QFontMetrics>
#include <QPainter>

#include "app/startup.h"
#include "platform/toolkit.h"
#include "skin/skin.h"

QImage textsOver(const QImage &background, const std::vector<PlacedText> &texts)
{
    QImage picture = background.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.setFont(LcdFont());
    painter.setPen(QColor(255, 255, 255));
    // Adding the ascent turns each place from a cell's top-left corner into the baseline point
    // drawText expects.
    const int ascent = QFontMetrics(LcdFont(), &picture).ascent();
    for (const PlacedText &placed : texts)
        painter.drawText(QPoint(placed.place.x(), placed.place.y() + ascent), placed.text);
    return picture;
}

void startDisplayTestPlayer(int &argc, char **argv)
{
    startToolkit(argc, argv);
    createPlayerObjects();
}
