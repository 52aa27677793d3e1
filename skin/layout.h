// Names and geometry of the two windows and every control on them.
// Positions are pixels in the owning window's client area (PlaylistBox: in
// ListFrame). Each window's controls are listed in creation order, which is
// also their stacking order, the first created lying on top.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

enum class Window { None, MainWindow, PlaylistWindow };

enum class Control {
    None,
    LeftMeterView,
    RightMeterView,
    ButtonMp3,
    LabelMp3,
    ButtonFm,
    LabelFm,
    ButtonOpen,
    LabelOpen,
    ButtonPause,
    LabelPause,
    PowerButton,
    MinimizeButton,
    CloseButton,
    VolumeDigit0,
    VolumeDigit10 = VolumeDigit0 + 10,
    VolumeKnob0,
    VolumeKnob10 = VolumeKnob0 + 10,
    ListHeader,
    ListFrame,
    PlaylistBox,
    TickerView,
    LcdView,
    ProgressView,
    Count
};

constexpr Control VolumeDigit(int step)
{
    return static_cast<Control>(static_cast<int>(Control::VolumeDigit0) + step);
}
constexpr Control VolumeKnob(int step)
{
    return static_cast<Control>(static_cast<int>(Control::VolumeKnob0) + step);
}

struct PixelRect {
    int x, y, width, height;
};

struct PixelSize {
    int width, height;
};

// The display canvases, in logical pixels: the image controls that show them
// are as large, and the displays paint on this scale at every pixel ratio.
constexpr PixelSize kMeterCanvasSize = {105, 61};
constexpr PixelSize kTickerCanvasSize = {273, 12};
constexpr PixelSize kLcdCanvasSize = {352, 49};
constexpr PixelSize kProgressCanvasSize = {340, 2};

struct Rgb {
    std::uint8_t red, green, blue;
};

// What an image control shows when it is created.
enum class InitialImage {
    None,
    LeftMeterCanvas,
    RightMeterCanvas,
    TickerCanvas,
    LcdCanvas,
    ProgressCanvas,
    KnobOfItsStep,
};

struct ImageControlLayout {
    Control control;
    PixelRect rect;
    InitialImage image;
};

constexpr int kMainWindowWidth = 400;
constexpr int kMainWindowHeight = 200;
constexpr int kPlaylistWindowWidth = 400;
constexpr int kPlaylistWindowStartHeight = 0;
constexpr int kPanelDockOffset = 204;

// Where controls wait while they are out of use: off the window's client area.
constexpr int kPushButtonParkedY = 1000;
constexpr int kVolumeDigitParkedX = 1000;
constexpr int kVolumeKnobParkedX = 2840;

constexpr std::array<int, 11> kVolumeDigitY = {145, 121, 93, 63, 45, 38, 46, 67, 95, 123, 145};

constexpr std::array<ImageControlLayout, 35> kMainWindowControls = [] {
    std::array<ImageControlLayout, 35> table{{
        {Control::LeftMeterView,
         {10, 10, kMeterCanvasSize.width, kMeterCanvasSize.height},
         InitialImage::LeftMeterCanvas},
        {Control::RightMeterView,
         {120, 10, kMeterCanvasSize.width, kMeterCanvasSize.height},
         InitialImage::RightMeterCanvas},
        {Control::ButtonMp3, {14, kPushButtonParkedY, 50, 25}, InitialImage::None},
        {Control::LabelMp3, {25, 105, 26, 9}, InitialImage::None},
        {Control::ButtonFm, {66, kPushButtonParkedY, 50, 25}, InitialImage::None},
        {Control::LabelFm, {79, 105, 26, 9}, InitialImage::None},
        {Control::ButtonOpen, {119, kPushButtonParkedY, 50, 25}, InitialImage::None},
        {Control::LabelOpen, {127, 105, 26, 9}, InitialImage::None},
        {Control::ButtonPause, {172, kPushButtonParkedY, 50, 25}, InitialImage::None},
        {Control::LabelPause, {178, 105, 26, 9}, InitialImage::None},
        {Control::PowerButton, {330, 0, 26, 13}, InitialImage::None},
        {Control::MinimizeButton, {348, 0, 26, 13}, InitialImage::None},
        {Control::CloseButton, {366, 0, 26, 13}, InitialImage::None},
    }};
    for (int step = 0; step <= 10; ++step) {
        table[13 + step] = {VolumeDigit(step), {kVolumeDigitParkedX, kVolumeDigitY[step], 11, 8}, InitialImage::None};
        table[24 + step] = {VolumeKnob(step), {kVolumeKnobParkedX, 67, 80, 80}, InitialImage::KnobOfItsStep};
    }
    return table;
}();
static_assert(kMainWindowControls.size() == 2 + 8 + 3 + 11 + 11);
static_assert(kMainWindowControls[34].control == Control::VolumeKnob10);

constexpr PixelRect kListHeaderRect = {22, 90, 358, 15};
constexpr PixelRect kListFrameRect = {22, 106, 358, 254};
// Larger than ListFrame and shifted up-left, so that the list's edge and its
// scroll bars lie outside the frame's clip and the list shows flat.
constexpr PixelRect kPlaylistBoxRect = {-2, -2, 385, 274};
constexpr int kPlaylistBoxEdgeWidth = 2;

constexpr std::array<ImageControlLayout, 3> kPlaylistWindowImageControls = {{
    {Control::TickerView, {64, 21, kTickerCanvasSize.width, kTickerCanvasSize.height}, InitialImage::TickerCanvas},
    {Control::LcdView, {24, 11, kLcdCanvasSize.width, kLcdCanvasSize.height}, InitialImage::LcdCanvas},
    {Control::ProgressView,
     {30, 68, kProgressCanvasSize.width, kProgressCanvasSize.height},
     InitialImage::ProgressCanvas},
}};
static_assert(kPlaylistWindowImageControls.size() == 3);

constexpr Rgb kPanelBlack = {25, 25, 25};
constexpr Rgb kListHeaderTextColour = {102, 103, 103};
constexpr Rgb kPlaylistTextColour = {95, 95, 95};

// The program's own texts, in code page 1251.
constexpr std::string_view kMainWindowTitle = "\xCA\xEE\xF0\xE2\xE8\xED\xF2\xE0";     // Корвинта
constexpr std::string_view kPlaylistWindowTitle = "\xCF\xEB\xE5\xE9\xEB\xE8\xF1\xF2"; // Плейлист
constexpr std::string_view kListHeaderStartText = "\xCD\xE0\xE7\xE2\xE0\xED\xE8\xE5"; // Название
