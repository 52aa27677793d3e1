// The front panel's handlers: power switch and volume selector, the sliding
// playlist drawer with its lamps, hover feedback and window dragging. The
// main loop calls them; they work on `player` and the controls.
#pragma once

#include <optional>

#include "app/ui_event.h"

// Power and volume.
void OnPowerClick();
void OnMinimizeClick();
void OnVolumeDigitClick(int step);
// The step whose volume lies nearest to `volume`, clamped to 0 to 1, so that knob,
// figure and sound agree; none for a volume that is not finite.
std::optional<int> stepNearestVolume(double volume);
void SetVolumeStep(int step);

// The playlist drawer.
void SlidePanel();
void DockPanel();
// The power switch's own retraction: 384 down to 0, the window left shown.
void retractPanelForPowerOff();
// Registered with the adapter for MainWindow: the drawer leaves the screen
// while MainWindow is minimised and docks again when it is restored.
void FollowMainWindowMinimized(bool minimized);
void OnOpenClick();
void OnFmClick();
void OnRightButtonUp();
// LabelMp3 lit again after a close once a track has been played.
void handLampBackToMp3();
// The four lamps are listed in skin/front_panel_layout.h.
struct Lamp;
void setLamp(const Lamp &lamp, bool lit);
// Lights one lamp of the four and darkens the others.
void lightOnlyLamp(const Lamp &chosen);

// Hover and dragging.
void OnLeftButtonDown(Window window);
void UpdateTitleButtonGlow(int mouseX, int mouseY);
void UpdatePushButtonGlow(EventKind kind);
void UpdateHandCursor(EventKind kind);
bool PointerOverControl(Control control);
