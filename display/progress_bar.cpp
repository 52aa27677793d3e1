// The two-pixel progress bar: the dark track, then the played part in orange from the
// left edge, on the same 340-pixel scale that a click on the bar seeks by.
#include "display/displays.h"

#include <QPainter>

#include "platform/toolkit.h"

namespace {

constexpr QRgb kTrackColour = qRgb(25, 25, 25);
constexpr QRgb kPlayedColour = qRgb(231, 100, 17);

} // namespace

void paintProgressBar(int32_t elapsedSeconds, int32_t lengthSeconds)
{
    QImage &bar = canvas(Canvas::ProgressCanvas);
    const int32_t playedWidth = progressFilledWidth(elapsedSeconds, lengthSeconds);
    static LastPainted<int32_t> last;
    if (!last.needsPainting(bar, playedWidth)) {
        setControlImage(Control::ProgressView, &bar);
        return;
    }
    {
        QPainter painter(&bar);
        // Logical pixels: at any pixel ratio one bar pixel is one step of the seek scale.
        painter.fillRect(0, 0, kProgressBarWidth, kProgressCanvasSize.height, QColor::fromRgb(kTrackColour));
        if (playedWidth > 0)
            painter.fillRect(0, 0, playedWidth, kProgressCanvasSize.height, QColor::fromRgb(kPlayedColour));
    }
    last.remember(bar, playedWidth);
    setControlImage(Control::ProgressView, &bar);
}
