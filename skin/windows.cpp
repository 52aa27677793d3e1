/*
 * Builds the main and playlist windows and their controls from the layout tables. Each window and
 * image control is handed its image through skinImageToShow, possibly before the pixels are
 * decoded. The main window also installs two hooks: one waits for an image's pixels before it is
 * painted, and one switches the skin set and refreshes the windows when the pixel ratio changes.
 * CreatePlaylistWindow places itself from the main window's geometry, so it must run after
 * CreateMainWindow.
 */
#include "skin/windows.h"

#include "platform/toolkit.h"
#include "skin/layout.h"
#include "skin/skin.h"

namespace {

// A None entry gives no image. A knob entry takes the knob image at the same offset from
// KnobImage0 as its control's offset from Control::VolumeKnob0, so control VolumeKnob0 + 3 shows
// KnobImage0 + 3. The final return covers values outside the listed cases.
const QImage *initialImageOf(const ImageControlLayout &layout)
{
    switch (layout.image) {
    case InitialImage::None:
        return nullptr;
    case InitialImage::LeftMeterCanvas:
        return &canvasToShow(Canvas::LeftMeterCanvas);
    case InitialImage::RightMeterCanvas:
        return &canvasToShow(Canvas::RightMeterCanvas);
    case InitialImage::TickerCanvas:
        return &canvasToShow(Canvas::TickerCanvas);
    case InitialImage::LcdCanvas:
        return &canvasToShow(Canvas::LcdCanvas);
    case InitialImage::ProgressCanvas:
        return &canvasToShow(Canvas::ProgressCanvas);
    case InitialImage::KnobOfItsStep:
        return &skinImageToShow(static_cast<SkinImage>(static_cast<int>(SkinImage::KnobImage0) +
                                                       static_cast<int>(layout.control) -
                                                       static_cast<int>(Control::VolumeKnob0)));
    }
    return nullptr;
}

// The abbreviated template parameter accepts any range of ImageControlLayout entries.
void createImageControls(Window window, const auto &table)
{
    for (const ImageControlLayout &layout : table)
        createImageControl(window, layout.control, layout.rect, initialImageOf(layout));
}

// The windows show the skin set drawn for the screen they are on.
void FollowPixelRatio(double devicePixelRatio)
{
    const int scale = skinScaleForRatio(devicePixelRatio);
    // An unchanged scale returns early, so windows are refreshed only when the set actually
    // changes.
    if (scale == skinScale())
        return;
    useSkinScale(scale);
    refreshSkinnedWindows();
}

} // namespace

void CreateMainWindow()
{
    const ScreenSize screen = primaryScreenSize();
    // Centres the client area on the primary screen.
    const PixelRect client = {(screen.width - kMainWindowWidth) / 2, (screen.height - kMainWindowHeight) / 2,
                              kMainWindowWidth, kMainWindowHeight};
    createWindow(Window::MainWindow, client, kMainWindowTitle, skinImageToShow(SkinImage::MainBackground));
    createImageControls(Window::MainWindow, kMainWindowControls);
    acceptDrops(Window::MainWindow);
    setPixelRatioHook(FollowPixelRatio);
    setBeforePaintHook([](const QImage &image) { awaitSkinPixels(image); });
}

bool CreatePlaylistWindow()
{
    const PixelRect mainWindow = windowGeometry(Window::MainWindow);
    const PixelRect client = {mainWindow.x, mainWindow.y + kPanelDockOffset, kPlaylistWindowWidth,
                              kPlaylistWindowStartHeight};
    // If the window cannot be created, no controls are added and false is returned.
    if (!createWindow(Window::PlaylistWindow, client, kPlaylistWindowTitle,
                      skinImageToShow(SkinImage::PlaylistBackground)))
        return false;
    createTextLabel(Window::PlaylistWindow, Control::ListHeader, kListHeaderRect, kListHeaderStartText, LcdFont(),
                    kListHeaderTextColour, kPanelBlack);
    createListInFrame(Window::PlaylistWindow, Control::ListFrame, kListFrameRect, Control::PlaylistBox,
                      kPlaylistBoxRect, kPlaylistBoxEdgeWidth, kPlaylistTextColour, kPanelBlack);
    createImageControls(Window::PlaylistWindow, kPlaylistWindowImageControls);
    return true;
}
