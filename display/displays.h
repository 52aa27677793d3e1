// The displays: two meters, the LCD strip, the ticker and the progress bar.
//
// Every 35 ms displayTick reads the engine once for the current stream, moves the
// needles while the stream is active, and then repaints the five canvases completely,
// each from its background, in a fixed order: left meter, right meter, LCD strip,
// ticker, progress bar. Each painter hands its canvas to its image control when done,
// so every tick's pixels reach the screen. Nothing survives from one tick to the next
// except the PlayerState fields and what only saves work: the laid-out texts, and the
// inputs each canvas was last painted from. A canvas whose inputs are the same as at
// its last painting, and that nobody has drawn on since, would come out pixel for
// pixel as it is, so it is left alone: an idle player repaints only its ticker.
#pragma once

#include <QImage>
#include <cstdint>

#include "display/display_logic.h"
#include "skin/layout.h"
#include "skin/skin.h"

// What a canvas was last painted from. QImage's cache key changes whenever anything
// writes to the image, so a canvas drawn on by anyone else is painted afresh.
template <typename Inputs> class LastPainted {
public:
    bool needsPainting(const QImage &canvas, const Inputs &inputs) const
    {
        return !valid_ || canvas.cacheKey() != canvasKey_ || !(inputs == inputs_);
    }
    void remember(const QImage &canvas, const Inputs &inputs)
    {
        valid_ = true;
        canvasKey_ = canvas.cacheKey();
        inputs_ = inputs;
    }

private:
    bool valid_ = false;
    qint64 canvasKey_ = 0;
    Inputs inputs_{};
};

// The display timer's routine: no arguments, runs on the GUI thread, never pumps events.
void displayTick();

// Face (lit, then dark at darkFaceOffset), the one-pixel needle from the pivot to the
// tip, then the cap; the canvas is then shown on meterView.
void paintMeter(Canvas meterCanvas, Control meterView, NeedleTip tip, int32_t darkFaceOffset);

// The needle alone, white, from the pivot (52, 61) to the tip, in the canvas's logical
// pixels: set pixel by pixel at 1x, one smooth logical pixel wide at higher ratios.
void drawNeedle(QImage &meterCanvas, NeedleTip tip);

// "таймер:  " with the elapsed reading, "время:  " with the length, and the counter.
void paintLcdStrip(int32_t elapsedSeconds, int32_t lengthSeconds, int32_t selectedRow, int32_t rowCount);

// Moves player.tickerX one step (wrapping past the text's width) and draws tickerText.
void paintTicker();

void paintProgressBar(int32_t elapsedSeconds, int32_t lengthSeconds);
