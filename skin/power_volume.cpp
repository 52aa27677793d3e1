// The power switch arms and disarms the front panel by moving controls onto
// or off MainWindow; the volume selector moves the knob of the chosen step
// into place and lights its figure. Both work on `player` and the controls.
#include <algorithm>
#include <cmath>
#include <optional>

#include "app/player_state.h"
#include "audio_engine.h"
#include "display/display_logic.h"
#include "platform/toolkit.h"
#include "skin/front_panel.h"
#include "skin/front_panel_layout.h"

namespace {

constexpr int kDarkFaceHidden = 1000;
constexpr int kDarkFaceCovering = 0;

// The single-precision float nearest to step / 10.
float volumeOfStep(int step)
{
    return static_cast<float>(step / 10.0);
}

void setNeedleRest(NeedleTip rest)
{
    player.leftNeedleX = rest.x;
    player.leftNeedleLift = rest.lift;
    player.rightNeedleX = rest.x;
    player.rightNeedleLift = rest.lift;
}

void movePushButtonsTo(int y)
{
    for (Control button : kPushButtons)
        moveControl(button, controlGeometry(button).x, y);
}

void PowerOn()
{
    player.darkFaceOffset = kDarkFaceHidden;
    setNeedleRest(kNeedleAtRest);
    movePushButtonsTo(kPushButtonShownY);
    for (int step = 0; step < kVolumeStepCount; ++step)
        moveControl(VolumeDigit(step), kVolumeDigitShownX[static_cast<size_t>(step)],
                    kVolumeDigitY[static_cast<size_t>(step)]);
    // Runs after the digits are back in view. A non-finite player.volume has no nearest step, so
    // the middle one, kVolumeStepCount / 2, is used.
    SetVolumeStep(stepNearestVolume(player.volume).value_or(kVolumeStepCount / 2));
}

void PowerOff()
{
    player.autoAdvance = 0;
    player.darkFaceOffset = kDarkFaceCovering;
    setNeedleRest(kNeedleOff);
    movePushButtonsTo(kPushButtonParkedY);
    for (int step = 0; step < kVolumeStepCount; ++step)
        moveControl(VolumeDigit(step), kVolumeDigitParkedX, kVolumeDigitY[static_cast<size_t>(step)]);
    // Only a panel marked exactly 1 is retracted; panelOpen ends at 0 either way.
    if (player.panelOpen == 1)
        retractPanelForPowerOff();
    player.panelOpen = 0;
    for (const Lamp &lamp : kLamps)
        setLamp(lamp, false);
    // The stream is stopped last, after the controls, the panel and every lamp are put out.
    BASS_ChannelStop(player.stream);
}

} // namespace

void OnPowerClick()
{
    // Flips 0 to 1 and 1 to 0; any other stored value gives neither and so powers off.
    player.powerOn = 1 - player.powerOn;
    if (player.powerOn == 1)
        PowerOn();
    else
        PowerOff();
}

void OnMinimizeClick()
{
    minimizeWindow(Window::MainWindow);
}

std::optional<int> stepNearestVolume(double volume)
{
    if (!std::isfinite(volume))
        return std::nullopt;
    // Clamps to 0..1, scales to the last step index and rounds halves away from zero: with 11
    // steps, 0.25 gives lround(2.5) = 3 and 1.7 gives 10; NaN and infinities give nothing.
    return static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * (kVolumeStepCount - 1)));
}

void OnVolumeDigitClick(int step)
{
    // An out-of-range step changes nothing: neither the stored volume nor the controls.
    if (step < 0 || step >= kVolumeStepCount)
        return;
    // Stored first because SetVolumeStep sends player.volume, not the step, to the stream.
    player.volume = volumeOfStep(step);
    SetVolumeStep(step);
}

void SetVolumeStep(int step)
{
    if (step < 0 || step >= kVolumeStepCount)
        return;
    BASS_ChannelSetAttribute(player.stream, BASS_ATTRIB_VOL, player.volume);
    // Every knob is parked, each at its own y, before the chosen one is moved in, so exactly one
    // knob stays shown.
    for (int knob = 0; knob < kVolumeStepCount; ++knob)
        moveControl(VolumeKnob(knob), kVolumeKnobParkedX, controlGeometry(VolumeKnob(knob)).y);
    moveControl(VolumeKnob(step), kVolumeKnobShownX, controlGeometry(VolumeKnob(step)).y);
    // All figures go dark, then only the chosen step's figure is lit.
    for (int digit = 0; digit < kVolumeStepCount; ++digit)
        setControlImage(VolumeDigit(digit), nullptr);
    setControlImage(VolumeDigit(step), &DigitLit(step));
}
