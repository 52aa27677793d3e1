// Where the front panel's controls stand when in use, the title strip's hot
// zones, the controls that take the hand cursor, and the drawer's slide
// geometry. The parking places and window sizes are in skin/layout.h.
#pragma once

#include <array>

#include "skin/layout.h"
#include "skin/skin.h"

constexpr int kPushButtonShownY = 76;
constexpr int kVolumeKnobShownX = 284;
constexpr int kVolumeStepCount = 11;

// Each over the dim figure of its step printed on MainBackground.
constexpr std::array<int, kVolumeStepCount> kVolumeDigitShownX = {271, 253, 250, 260, 283, 316,
                                                                  350, 372, 379, 375, 361};
static_assert(kVolumeDigitShownX.size() == kVolumeDigitY.size());

constexpr std::array<Control, 4> kPushButtons = {Control::ButtonMp3, Control::ButtonFm, Control::ButtonOpen,
                                                 Control::ButtonPause};
static_assert(kPushButtons.size() == 4);

// The printed indicator bars of the title strip, both bounds included.
struct HotZone {
    Control control;
    int xFrom, xTo, yFrom, yTo;
};
constexpr std::array<HotZone, 3> kTitleButtonHotZones = {{
    {Control::PowerButton, 336, 348, 1, 6},
    {Control::MinimizeButton, 354, 366, 1, 6},
    {Control::CloseButton, 371, 386, 3, 6},
}};
static_assert(kTitleButtonHotZones.size() == 3);

constexpr std::array<Control, 16> kHandCursorControls = [] {
    std::array<Control, 16> table{Control::ButtonMp3, Control::ButtonFm, Control::ButtonOpen, Control::ButtonPause,
                                  Control::ProgressView};
    for (int step = 0; step < kVolumeStepCount; ++step)
        table[static_cast<size_t>(5 + step)] = VolumeDigit(step);
    return table;
}();
static_assert(kHandCursorControls.size() == 4 + 1 + kVolumeStepCount);

struct Lamp {
    Control label;
    SkinImage litImage;
};
constexpr Lamp kLampMp3 = {Control::LabelMp3, SkinImage::LabelMp3Lit};
constexpr Lamp kLampFm = {Control::LabelFm, SkinImage::LabelFmLit};
constexpr Lamp kLampOpen = {Control::LabelOpen, SkinImage::LabelOpenLit};
constexpr Lamp kLampPause = {Control::LabelPause, SkinImage::LabelPauseLit};
constexpr std::array<Lamp, 4> kLamps = {kLampMp3, kLampFm, kLampOpen, kLampPause};
static_assert(kLamps.size() == 4);

// The drawer moves 6 pixels per step; the opening and closing slides take 67
// steps each, the power switch's retraction 65.
constexpr int kSlideStepPixels = 6;
constexpr int kSlideStepWaitMs = 8;
constexpr int kSlideDrainedEventsPerStep = 10;
constexpr int kPanelOpenHeight = 396;
constexpr int kPanelSlideTopHeight = 400;
constexpr int kPanelClosedHeight = 4;
constexpr int kPowerOffSlideStartHeight = 384;
constexpr int kSlideStepCount = kPanelSlideTopHeight / kSlideStepPixels + 1;
constexpr int kPowerOffSlideStepCount = kPowerOffSlideStartHeight / kSlideStepPixels + 1;
static_assert(kSlideStepCount == 67 && (kSlideStepCount - 1) * kSlideStepPixels == kPanelOpenHeight);
static_assert(kPanelSlideTopHeight - (kSlideStepCount - 1) * kSlideStepPixels == kPanelClosedHeight);
static_assert(kPowerOffSlideStepCount == 65);
