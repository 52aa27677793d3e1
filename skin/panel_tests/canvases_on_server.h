// The canvases as the X server shows them after a display tick, for the front
// panel's tests on X at any pixel ratio.
#pragma once

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWindow>

#include "app/player_state.h"
#include "display/displays.h"
#include "platform/toolkit.h"
#include "skin/front_panel.h"
#include "skin/front_panel_layout.h"
#include "skin/panel_tests/panel_test_support.h"
#include "tests/lib/player_kit.h"
#include "tests/lib/server_geometry.h"

// What the X server shows where a control stands, in the screen's device pixels.
inline QImage serverPixelsOf(Control control)
{
    const std::optional<PixelRect> place = controlScreenRect(control);
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!place || !screen)
        return {};
    return screen->grabWindow(0, place->x, place->y, place->width, place->height)
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The part of a view that another view stands over (the ticker over the LCD strip), in
// the view's device pixels.
inline QRect coveredPartOf(Control view, qreal ratio)
{
    if (view != Control::LcdView)
        return {};
    const PixelRect lcd = controlGeometry(Control::LcdView);
    const PixelRect ticker = controlGeometry(Control::TickerView);
    const QRect logical(ticker.x - lcd.x, ticker.y - lcd.y, ticker.width, ticker.height);
    return QRect(logical.topLeft() * ratio, logical.size() * ratio);
}

// Whether the X server shows the drawer open and docked under MainWindow, and Qt knows
// it is on screen, so that a paint reaches it. A busy window manager answers the
// slide's steps late, and the drawer passes through their places meanwhile.
inline bool drawerOpenOnServer()
{
    QWidget *drawer = playerWindow(Window::PlaylistWindow);
    if (!drawer || !drawer->windowHandle() || !drawer->windowHandle()->isExposed())
        return false;
    const qreal ratio = drawer->devicePixelRatio();
    const PixelRect main = windowGeometry(Window::MainWindow);
    const QPoint docked(main.x, main.y + kPanelDockOffset);
    const ServerGeometry server = serverGeometry(Window::PlaylistWindow);
    return drawer->pos() == docked && QPoint(server.x, server.y) == docked * ratio &&
           server.height == qRound(kPanelOpenHeight * ratio) && viewableOnServer(Window::PlaylistWindow);
}

inline std::string describeDrawer()
{
    QWidget *drawer = playerWindow(Window::PlaylistWindow);
    const ServerGeometry server = serverGeometry(Window::PlaylistWindow);
    return QStringLiteral("Qt has it at %1,%2 (%3 high, %4), the server at %5,%6 (%7 high, %8)")
        .arg(drawer->x()).arg(drawer->y()).arg(drawer->height())
        .arg(drawer->windowHandle()->isExposed() ? "exposed" : "not exposed")
        .arg(server.x).arg(server.y).arg(server.height)
        .arg(viewableOnServer(Window::PlaylistWindow) ? "viewable" : "not viewable")
        .toStdString();
}

// Opens the drawer, runs display ticks that move the meters, ticker and LCD, and
// checks after each that the X server itself shows every canvas's pixels, read back
// from it before the event loop has run again.
inline void expectServerShowsEachTicksCanvases()
{
    OnOpenClick();
    EXPECT_TRUE(runPassesUntil([] { return player.panelOpen == 1 && windowGeometry(Window::PlaylistWindow).height ==
                                                                          kPanelOpenHeight; },
                               5000ms));
    ASSERT_TRUE(runPassesUntil(drawerOpenOnServer, 10000ms))
        << "the X server never showed the drawer docked: " << describeDrawer();
    player.tickerText = "Ticker text on the server";
    player.tickerStep = 1.0f;
    const struct {
        Canvas canvas;
        Control view;
    } views[] = {{Canvas::LeftMeterCanvas, Control::LeftMeterView},
                 {Canvas::RightMeterCanvas, Control::RightMeterView},
                 {Canvas::TickerCanvas, Control::TickerView},
                 {Canvas::LcdCanvas, Control::LcdView},
                 {Canvas::ProgressCanvas, Control::ProgressView}};
    for (int tick = 1; tick <= 4; ++tick) {
        SCOPED_TRACE(testing::Message() << "tick " << tick);
        player.leftNeedleX = 20 + 15 * tick;
        player.rightNeedleLift = 5 * tick;
        const QImage tickerBefore = canvas(Canvas::TickerCanvas).copy();
        paintDisplayTick(displayTick);
        EXPECT_NE(canvas(Canvas::TickerCanvas), tickerBefore) << "the ticker did not move";
        for (const auto &view : views)
            EXPECT_EQ(test_kit::differingPixels(serverPixelsOf(view.view), canvas(view.canvas),
                                                coveredPartOf(view.view, canvas(view.canvas).devicePixelRatio())),
                      0)
                << "canvas " << static_cast<int>(view.canvas);
    }
    player.tickerStep = 0.0f;
}

