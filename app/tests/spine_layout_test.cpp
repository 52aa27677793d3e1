// The windows as created at start-up, the image-control behaviour, and the
// look of both windows compared pixel by pixel with the skin.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>

#include "app/tests/spine_test_support.h"
#include "platform/text_codec.h"
#include "platform/toolkit.h"
#include "skin/skin.h"

namespace {

// Geometry, visibility and screen size as they were before the windows were shown.
struct StartState {
    PixelRect main, panel;
    bool mainVisible, panelVisible;
    ScreenSize screen;
};
StartState startState;

class SpineLayout : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(toolkitStarted);
        createPlayerWindowsOnce();
        // Read before showBothWindowsOpen, so the start-up test checks the initial state and not
        // the shown one.
        startState = {windowGeometry(Window::MainWindow), windowGeometry(Window::PlaylistWindow),
                      playerWindow(Window::MainWindow)->isVisible(), playerWindow(Window::PlaylistWindow)->isVisible(),
                      primaryScreenSize()};
        showBothWindowsOpen();
    }
};

bool sameRect(PixelRect a, PixelRect b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

TEST_F(SpineLayout, WindowsStartHiddenCentredAndDocked)
{
    // Centred on the primary screen; on a 1920x1080 screen this is (760, 440). The panel sits 204
    // pixels lower at the same x, with height 0.
    const PixelRect expectedMain = {(startState.screen.width - 400) / 2, (startState.screen.height - 200) / 2, 400,
                                    200};
    EXPECT_TRUE(sameRect(startState.main, expectedMain));
    EXPECT_TRUE(sameRect(startState.panel, {expectedMain.x, expectedMain.y + 204, 400, 0}));
    EXPECT_FALSE(startState.mainVisible);
    EXPECT_FALSE(startState.panelVisible);
    EXPECT_EQ(playerWindow(Window::MainWindow)->windowTitle(), QString::fromUtf8("Корвинта"));
    EXPECT_EQ(playerWindow(Window::PlaylistWindow)->windowTitle(), QString::fromUtf8("Плейлист"));
    for (Window window : {Window::MainWindow, Window::PlaylistWindow}) {
        EXPECT_TRUE(playerWindow(window)->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_EQ(playerWindow(window)->parentWidget(), nullptr);
    }
}

TEST_F(SpineLayout, HeightZeroIsNeverOnScreen)
{
    // Height 0 hides the panel but keeps the stored height; a non-zero height shows it again.
    resizeWindow(Window::PlaylistWindow, 400, 0);
    EXPECT_FALSE(playerWindow(Window::PlaylistWindow)->isVisible());
    EXPECT_EQ(windowGeometry(Window::PlaylistWindow).height, 0);
    resizeWindow(Window::PlaylistWindow, 400, 396);
    EXPECT_TRUE(playerWindow(Window::PlaylistWindow)->isVisible());
    EXPECT_EQ(playerWindow(Window::PlaylistWindow)->height(), 396);
}

TEST_F(SpineLayout, EveryControlStandsWhereItsTableSays)
{
    for (const ImageControlLayout &layout : kMainWindowControls) {
        // The control's number is printed so a failing table entry can be found.
        EXPECT_TRUE(sameRect(controlGeometry(layout.control), layout.rect)) << static_cast<int>(layout.control);
    }
    for (const ImageControlLayout &layout : kPlaylistWindowImageControls) {
        EXPECT_TRUE(sameRect(controlGeometry(layout.control), layout.rect)) << static_cast<int>(layout.control);
    }
    EXPECT_TRUE(sameRect(controlGeometry(Control::ListHeader), kListHeaderRect));
    EXPECT_TRUE(sameRect(controlGeometry(Control::ListFrame), kListFrameRect));
    EXPECT_TRUE(sameRect(controlGeometry(Control::PlaylistBox), kPlaylistBoxRect));
}

QRgb skinPixel(SkinImage image, int x, int y)
{
    // The grab is RGB32 with opaque alpha, so the skin pixel's alpha is forced to 0xFF before
    // comparing.
    return skinImage(image).pixel(x, y) | 0xFF000000u;
}

QImage grabOf(Window window)
{
    return playerWindow(window)->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool inside(PixelRect rect, int x, int y)
{
    // Half-open: the right and bottom edges lie outside.
    return x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
}

int straightBlend(int over, int under, int alpha)
{
    // Non-premultiplied blend rounded to nearest: over 255, under 0 and alpha 128 give (32640 +
    // 127) / 255 = 128.
    return (over * alpha + under * (255 - alpha) + 127) / 255;
}

TEST_F(SpineLayout, ImageControlsCompositeResizeAndMove)
{
    // An opaque image replaces the skin; setting one resizes the control.
    setControlImage(Control::LabelOpen, &skinImage(SkinImage::LabelOpenLit));
    // 35 is the lit image's width, so setting the image resized the control.
    EXPECT_EQ(controlGeometry(Control::LabelOpen).width, 35);
    // An RGBA knob blends over the printed knob; moving keeps image and size.
    moveControl(VolumeKnob(3), 284, 67);
    QImage shot = grabOf(Window::MainWindow);
    const QImage &lit = skinImage(SkinImage::LabelOpenLit);
    for (int y = 0; y < lit.height(); ++y)
        for (int x = 0; x < lit.width(); ++x)
            ASSERT_EQ(shot.pixel(127 + x, 105 + y), lit.pixel(x, y) | 0xFF000000u) << x << "," << y;
    const QImage knob = KnobImage(3).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 80; ++x) {
            const QRgb over = knob.pixel(x, y);
            const QRgb under = skinPixel(SkinImage::MainBackground, 284 + x, 67 + y);
            const QRgb seen = shot.pixel(284 + x, 67 + y);
            const int alpha = qAlpha(over);
            // A tolerance of 2 per channel allows for rounding in the painter's blend.
            ASSERT_NEAR(qRed(seen), straightBlend(qRed(over), qRed(under), alpha), 2) << x << "," << y;
            ASSERT_NEAR(qGreen(seen), straightBlend(qGreen(over), qGreen(under), alpha), 2) << x << "," << y;
            ASSERT_NEAR(qBlue(seen), straightBlend(qBlue(over), qBlue(under), alpha), 2) << x << "," << y;
        }
    }
    // No image: the skin shows and the size stays.
    setControlImage(Control::LabelOpen, nullptr);
    moveControl(VolumeKnob(3), kVolumeKnobParkedX, 67);
    EXPECT_TRUE(sameRect(controlGeometry(Control::LabelOpen), {127, 105, 35, 9}));
    EXPECT_TRUE(sameRect(controlGeometry(VolumeKnob(3)), {kVolumeKnobParkedX, 67, 80, 80}));
    shot = grabOf(Window::MainWindow);
    for (int y = 67; y < 147; ++y)
        for (int x = 127; x < 364; ++x)
            if (y >= 105 || x >= 284) {
                ASSERT_EQ(shot.pixel(x, y), skinPixel(SkinImage::MainBackground, x, y)) << x << "," << y;
            }
}

bool isGreyBetween(QRgb pixel, Rgb dark, Rgb light)
{
    // One unit of slack on each side admits anti-aliased text edges; dark must not exceed light in
    // any channel.
    auto within = [](int value, int low, int high) { return value >= low - 1 && value <= high + 1; };
    return within(qRed(pixel), dark.red, light.red) && within(qGreen(pixel), dark.green, light.green) &&
           within(qBlue(pixel), dark.blue, light.blue);
}

bool sameRgb(QRgb pixel, Rgb colour)
{
    // Compares colour only; alpha is ignored.
    return qRed(pixel) == colour.red && qGreen(pixel) == colour.green && qBlue(pixel) == colour.blue;
}

TEST_F(SpineLayout, BothWindowsShowTheSkinOutsideTheirCanvases)
{
    const QImage main = grabOf(Window::MainWindow);
    ASSERT_EQ(main.size(), QSize(400, 200));
    // Every pixel outside the first two main-window controls, the canvases, must match the skin
    // exactly.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 400; ++x)
            if (!inside(kMainWindowControls[0].rect, x, y) && !inside(kMainWindowControls[1].rect, x, y)) {
                ASSERT_EQ(main.pixel(x, y), skinPixel(SkinImage::MainBackground, x, y)) << x << "," << y;
            }

    // Clears the list, so the frame must be pure black.
    playlistBoxClear();
    const QImage panel = grabOf(Window::PlaylistWindow);
    ASSERT_EQ(panel.size(), QSize(400, 396));
    int headerTextPixels = 0, headerLeft = 400, headerRight = -1;
    for (int y = 0; y < 396; ++y) {
        for (int x = 0; x < 400; ++x) {
            const QRgb seen = panel.pixel(x, y);
            // Image controls are skipped. The header may only hold shades between black and its
            // text colour, and everything outside the header and the frame must be skin.
            if (std::any_of(kPlaylistWindowImageControls.begin(), kPlaylistWindowImageControls.end(),
                            [&](const ImageControlLayout &layout) { return inside(layout.rect, x, y); }))
                continue;
            if (inside(kListHeaderRect, x, y)) {
                ASSERT_TRUE(isGreyBetween(seen, kPanelBlack, kListHeaderTextColour)) << x << "," << y;
                if (!sameRgb(seen, kPanelBlack)) {
                    ++headerTextPixels;
                    headerLeft = std::min(headerLeft, x);
                    headerRight = std::max(headerRight, x);
                }
            } else if (inside(kListFrameRect, x, y)) {
                ASSERT_TRUE(sameRgb(seen, kPanelBlack)) << "empty list at " << x << "," << y;
            } else {
                ASSERT_EQ(seen, skinPixel(SkinImage::PlaylistBackground, x, y)) << x << "," << y;
            }
        }
    }
    // More than 20 text pixels shows the header text is drawn; margins within 3 pixels of each
    // other show it is centred.
    EXPECT_GT(headerTextPixels, 20);
    const int leftMargin = headerLeft - kListHeaderRect.x;
    const int rightMargin = kListHeaderRect.x + kListHeaderRect.width - 1 - headerRight;
    EXPECT_NEAR(leftMargin, rightMargin, 3);
}

// Inside ListFrame only list background and text; the row below it is skin.
struct FlatListLook {
    // strayPixels counts pixels of unexpected colour, firstStray is the first one found, and
    // textInLastColumn counts non-black pixels in the frame's last column.
    int strayPixels = 0;
    QPoint firstStray;
    int textInLastColumn = 0;
};

// Any pixel in the frame outside the black-to-text-colour range counts as stray, such as a border
// or scroll bar drawn in another colour.
FlatListLook lookOfTheList()
{
    const QImage panel = grabOf(Window::PlaylistWindow);
    FlatListLook look;
    auto stray = [&](int x, int y) {
        // Post-increment: only the first stray pixel sets firstStray.
        if (look.strayPixels++ == 0)
            look.firstStray = QPoint(x, y);
    };
    const int lastColumn = kListFrameRect.x + kListFrameRect.width - 1;
    const int rowBelow = kListFrameRect.y + kListFrameRect.height;
    for (int y = kListFrameRect.y; y < rowBelow; ++y) {
        for (int x = kListFrameRect.x; x <= lastColumn; ++x) {
            const QRgb seen = panel.pixel(x, y);
            if (!isGreyBetween(seen, kPanelBlack, kPlaylistTextColour))
                stray(x, y);
            else if (x == lastColumn && !sameRgb(seen, kPanelBlack))
                ++look.textInLastColumn;
        }
    }
    // The row just below the frame must equal the skin, so nothing spills out of the frame.
    for (int x = 0; x < 400; ++x)
        if (panel.pixel(x, rowBelow) != skinPixel(SkinImage::PlaylistBackground, x, rowBelow))
            stray(x, rowBelow);
    return look;
}

TEST_F(SpineLayout, AFullListStaysFlatAndCutsLongNames)
{
    playlistBoxClear();
    // A name of over 200 characters forces horizontal scrolling and 61 rows force vertical
    // scrolling; both bars must show yet leave no stray pixels.
    playlistBoxAppend(std::string(200, 'W') + ".mp3");
    for (int row = 1; row < 60; ++row)
        playlistBoxAppend("track " + std::to_string(row) + ".wav");
    playlistBoxAppend("\xE8\xEC\xFF \xF4\xE0\xE9\xEB\xE0.mid"); // cp1251 bytes
    // With no selection, no highlight colour can appear in the frame.
    playlistBoxSelect(-1);
    QApplication::processEvents();
    QListWidget *list = playerWindow(Window::PlaylistWindow)->findChild<QListWidget *>();
    ASSERT_TRUE(list->verticalScrollBar()->isVisible());
    ASSERT_TRUE(list->horizontalScrollBar()->isVisible());

    FlatListLook look = lookOfTheList();
    EXPECT_EQ(look.strayPixels, 0) << "first at " << look.firstStray.x() << "," << look.firstStray.y();
    EXPECT_GT(look.textInLastColumn, 0) << "the long name runs to the frame's edge";

    // A wheel delta of -120 is one notch downward; the look is checked again after the scroll.
    QWheelEvent wheel(QPointF(50, 50), list->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list->viewport(), &wheel);
    QApplication::processEvents();
    EXPECT_GT(list->verticalScrollBar()->value(), 0);
    look = lookOfTheList();
    EXPECT_EQ(look.strayPixels, 0) << "first at " << look.firstStray.x() << "," << look.firstStray.y();
    EXPECT_EQ(list->item(10)->text(), QStringLiteral("track 10.wav")) << "rows keep their insertion order";
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    // Row 60 keeps its code page 1251 bytes while the list shows them decoded.
    EXPECT_EQ(playlistBoxRowText(60), "\xE8\xEC\xFF \xF4\xE0\xE9\xEB\xE0.mid");
    EXPECT_EQ(list->item(60)->text(), QString::fromUtf8("имя файла.mid"));
    // Empties the list for the tests that follow.
    playlistBoxClear();
}

} // namespace
