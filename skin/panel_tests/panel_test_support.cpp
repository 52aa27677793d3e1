/*
 * Helpers shared by the front-panel tests. main sets the process-wide flag, and each process gets
 * its own sound output path. The pixel checks build the expected picture from the window's skin
 * background with an image drawn over it, then compare it against what the widget really renders.
 * The reset returns the player to its start-up state, and the peak helper reads back what SDL's
 * disk driver wrote.
 */
#include "skin/panel_tests/panel_test_support.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>
#include <QWindow>
#include <cstdint>
#include <cmath>

#include "app/player_state.h"
#include "platform/toolkit.h"
#include "skin/front_panel.h"
#include "skin/front_panel_layout.h"

bool playerCreated = false;

bool playerOnX11()
{
    // Checks playerCreated first, so that before main has built the player this answers false even
    // on an X display.
    return playerCreated && !qEnvironmentVariableIsEmpty("DISPLAY") &&
           QGuiApplication::platformName() == QStringLiteral("xcb");
}

std::filesystem::path soundOutputFile()
{
    // Static, so the path is computed once per process; the process id in the name keeps test
    // processes that run at the same time from writing into one file.
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("panel-sound-" + std::to_string(QApplication::applicationPid()) + ".raw");
    return path;
}

const QImage *imageOf(SkinImage name)
{
    return &skinImage(name);
}

bool regionShows(Window window, int x, int y, const QImage *image)
{
    // With no image, an 8×8 area at (x, y) must show the bare background.
    const QSize size = image ? image->size() : QSize(8, 8);
    return areaShows(window, {x, y, size.width(), size.height()}, x, y, image);
}

bool areaShows(Window window, PixelRect area, int x, int y, const QImage *image)
{
    QWidget *widget = playerWindow(window);
    const QImage &background =
        skinImage(window == Window::MainWindow ? SkinImage::MainBackground : SkinImage::PlaylistBackground);
    const QRect rect(area.x, area.y, area.width, area.height);
    // Paints the image at its place relative to the area's corner: with the area at (10,20) and
    // the image at (12,25), it is drawn at (2,5).
    QImage expected = background.copy(rect).convertToFormat(QImage::Format_RGB32);
    if (image) {
        QPainter painter(&expected);
        painter.drawImage(x - area.x, y - area.y, *image);
    }
    const QImage shown = widget->grab(rect).toImage().convertToFormat(QImage::Format_RGB32);
    // A grab whose size differs from the area, such as one that is clipped, counts as a mismatch.
    if (shown.size() != expected.size())
        return false;
    for (int row = 0; row < shown.height(); ++row)
        for (int column = 0; column < shown.width(); ++column) {
            const QRgb a = shown.pixel(column, row), b = expected.pixel(column, row);
            // Each colour channel may differ by up to 2, and alpha is never compared because both
            // images are RGB32.
            if (std::abs(qRed(a) - qRed(b)) > 2 || std::abs(qGreen(a) - qGreen(b)) > 2 ||
                std::abs(qBlue(a) - qBlue(b)) > 2)
                return false;
        }
    return true;
}

void resetFrontPanel()
{
    if (player.powerOn == 1)
        OnPowerClick();
    // The flag is cleared directly, with no slide; the drawer is then hidden and set to height 0
    // below.
    if (player.panelOpen == 1)
        player.panelOpen = 0;
    hideWindow(Window::PlaylistWindow);
    resizeWindow(Window::PlaylistWindow, kPlaylistWindowWidth, 0);
    player.volume = 0.5f;
    player.trackLit = 0;
    for (const Lamp &lamp : kLamps)
        setControlImage(lamp.label, nullptr);
    for (int step = 0; step < kVolumeStepCount; ++step) {
        moveControl(VolumeKnob(step), kVolumeKnobParkedX, 67);
        setControlImage(VolumeDigit(step), nullptr);
    }
    QApplication::processEvents();
    // Drains every queued UI event so that the next test does not see events left over from this
    // one.
    while (takePendingUiEvent()) {
    }
}

int peakOfOutputFrom(size_t from)
{
    int peak = 0;
    // Tracks the largest magnitude; widening to int first keeps the absolute value of -32768 in
    // range.
    for (int16_t sample : test_kit::DiskOutput(soundOutputFile()).samplesFrom(from))
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
    return peak;
}
