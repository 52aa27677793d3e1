// The player's look: 35 images embedded in the executable as PNG bytes, decoded
// once by LoadSkin with libpng, plus the five display canvases and LcdFont.
// Everything here lives from LoadSkin until the process ends.
#pragma once

#include <QFont>
#include <QImage>

// In the order LoadSkin decodes them; DigitLit and KnobImage run 0 to 10.
enum class SkinImage {
    MeterFaceLit,
    MeterCap,
    MainBackground,
    ButtonGlow,
    LabelMp3Lit,
    LabelFmLit,
    LabelOpenLit,
    LabelPauseLit,
    TitleButtonGlow,
    MeterFaceDark,
    DigitLit0,
    DigitLit10 = DigitLit0 + 10,
    KnobImage0,
    KnobImage10 = KnobImage0 + 10,
    PlaylistBackground,
    LcdBackground,
    TickerBackground,
    Count
};
static_assert(static_cast<int>(SkinImage::Count) == 35);

enum class Canvas { LeftMeterCanvas, RightMeterCanvas, TickerCanvas, LcdCanvas, ProgressCanvas, Count };

// Makes the set drawn for the primary screen's device pixel ratio, every image
// at its final size and format, each decoded when first asked for (see
// skinImageToShow), and the canvases, made black when first asked for.
void LoadSkin();
// Decodes the panel and blackens the two meter canvases, all that the main
// window's first frame shows (the display tick draws the meters from its first
// tick on); called once that window is shown, while the window manager maps it.
void prepareFirstFramePixels();
// Makes sure the images LoadSkin made hold their pixels, and its canvases are
// black: all of them, or the one given (anything else returns at once).
void awaitSkinPixels();
void awaitSkinPixels(const QImage &image);

// The art is drawn at 1x, 2x and 3x. A ratio takes the smallest set at least as
// fine as the screen (1.5 takes 2x, which Qt draws down smoothly); beyond 3, 3x.
int skinScaleForRatio(double devicePixelRatio);
// Puts the set for `scale` in place, decoding it on its first use: every image
// and canvas keeps its address, so controls showing one show the new set's
// pixels once repainted. The canvases come back black at the new scale.
void useSkinScale(int scale);
int skinScale();

// Opaque images are QImage::Format_RGB32, images with alpha Format_ARGB32
// (straight alpha, as in the PNG). An image that failed to decode is null.
// Each carries the set's scale as its device pixel ratio, so Qt sizes and
// draws it in logical pixels.
const QImage &skinImage(SkinImage name);
// The same image, for a window or control to show, without waiting for its
// pixels: its address, size and format are final, and every paint of a skin
// image first calls awaitSkinPixels with it.
const QImage &skinImageToShow(SkinImage name);
const QImage &DigitLit(int step);  // step 0 to 10
const QImage &KnobImage(int step); // step 0 to 10

// 24-bit RGB drawing targets (Format_RGB32), created black, at the skin's
// scale: a QPainter on one works in logical pixels.
QImage &canvas(Canvas name);
// The same canvas, for a control to show, without waiting for it to be black:
// as with skinImageToShow, every paint first calls awaitSkinPixels with it.
const QImage &canvasToShow(Canvas name);

const QFont &LcdFont();
