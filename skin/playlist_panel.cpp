// The playlist drawer: PlaylistWindow hangs kPanelDockOffset pixels below
// MainWindow and slides open and closed by changing its height in 6-pixel
// steps. During a slide the toolkit keeps painting, ticking and docking, but
// every event of ours that arrives is thrown away, so no handler runs until
// the slide is over. The drawer follows MainWindow's moves, never the reverse.
#include <optional>

#include "app/player_state.h"
#include "platform/toolkit.h"
#include "skin/front_panel.h"
#include "skin/front_panel_layout.h"

namespace {

// Shown as far as the drawer's states go (open, sliding, or collapsed at height 0).
bool panelShown = false;
// While the drawer opens: where it belongs. Some window managers place a
// window anew each time it is mapped, or push a window that grows past the
// screen's edge back on screen; the drawer keeps its own place instead.
std::optional<ScreenPoint> openingPlace;

// Asked for right behind each resize, even where the window already seems to stand:
// the window manager handles the two in order, so a push never lasts beyond them, and
// one that answers late still ends with the drawer in place.
void keepOpeningPlace()
{
    if (openingPlace)
        moveWindowAgain(Window::PlaylistWindow, openingPlace->x, openingPlace->y);
}

void setPanelHeightForStep(int height)
{
    resizeWindow(Window::PlaylistWindow, kPlaylistWindowWidth, height);
    keepOpeningPlace();
    pumpPendingEventsDiscarding(kSlideDrainedEventsPerStep);
    sleepMilliseconds(kSlideStepWaitMs);
}

} // namespace

void setLamp(const Lamp &lamp, bool lit)
{
    setControlImage(lamp.label, lit ? &skinImage(lamp.litImage) : nullptr);
}

void lightOnlyLamp(const Lamp &chosen)
{
    for (const Lamp &lamp : kLamps)
        setLamp(lamp, lamp.label == chosen.label);
}

void SlidePanel()
{
    if (player.panelOpen == 1) {
        const PixelRect panel = windowGeometry(Window::PlaylistWindow);
        openingPlace = ScreenPoint{panel.x, panel.y};
        // From nothing: shown at the height it was closed at, the drawer would
        // flash that strip and be taken off screen again by the first step.
        resizeWindow(Window::PlaylistWindow, kPlaylistWindowWidth, 0);
        showWindow(Window::PlaylistWindow);
        panelShown = true;
        for (int height = 0; height <= kPanelSlideTopHeight; height += kSlideStepPixels)
            setPanelHeightForStep(height);
        openingPlace.reset();
        return;
    }
    for (int height = kPanelSlideTopHeight; height >= 0; height -= kSlideStepPixels)
        setPanelHeightForStep(height);
    hideWindow(Window::PlaylistWindow);
    panelShown = false;
    setLamp(kLampOpen, false);
    handLampBackToMp3();
}

void retractPanelForPowerOff()
{
    for (int height = kPowerOffSlideStartHeight; height >= 0; height -= kSlideStepPixels)
        setPanelHeightForStep(height);
}

void handLampBackToMp3()
{
    setLamp(kLampMp3, player.trackLit == 1);
}

void DockPanel()
{
    const PixelRect main = windowGeometry(Window::MainWindow);
    moveWindow(Window::PlaylistWindow, main.x, main.y + kPanelDockOffset);
    if (openingPlace)
        openingPlace = ScreenPoint{main.x, main.y + kPanelDockOffset};
}

// Window managers keep part of a window on screen however far it is moved, so
// the drawer cannot follow MainWindow off screen: it leaves by being hidden.
void FollowMainWindowMinimized(bool minimized)
{
    if (!panelShown)
        return;
    if (minimized) {
        hideWindow(Window::PlaylistWindow);
        return;
    }
    DockPanel();
    showWindow(Window::PlaylistWindow);
}

void OnOpenClick()
{
    lightOnlyLamp(kLampOpen);
    player.panelOpen = 1 - player.panelOpen;
    SlidePanel();
}

void OnFmClick()
{
    lightOnlyLamp(kLampFm);
}

void OnRightButtonUp()
{
    if (player.powerOn != 1)
        return;
    player.panelOpen = 1 - player.panelOpen;
    SlidePanel();
}
