// Shared by the front-panel tests: one player per test process (skin, both
// windows, the hooks), the real sound output on SDL's disk driver, and a look
// at what a window really shows.
#pragma once

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "skin/layout.h"
#include "skin/skin.h"
#include "tests/lib/player_kit.h"
#include "tests/lib/test_sound.h"

using namespace std::chrono_literals;
using test_kit::playerQtWindow;
using test_kit::playerWindow;
using test_kit::runPassesFor;
using test_kit::runPassesUntil;

class QWidget;
class QWindow;

// Set by main when a platform is available and the player objects exist.
extern bool playerCreated;
// The player exists and its windows stand on a real X server ($DISPLAY through Qt's xcb).
bool playerOnX11();
// Where SDL's disk driver writes the sound (16-bit stereo at 44100 Hz).
std::filesystem::path soundOutputFile();

// True when the window shows its own skin there, with `image` (or nothing) drawn over it.
bool regionShows(Window window, int x, int y, const QImage *image);
// Likewise, looking only at `area` of the window.
bool areaShows(Window window, PixelRect area, int x, int y, const QImage *image);
const QImage *imageOf(SkinImage name);

// Back to the state start-up leaves, power off and drawer hidden at height 0.
void resetFrontPanel();

// The highest absolute sample written to the sound output from frame `from` on.
int peakOfOutputFrom(size_t from);
