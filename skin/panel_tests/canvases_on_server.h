// The canvases as the X server shows them after a display tick, for the front
// panel's tests on X at any pixel ratio.
#pragma once

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include "app/player_state.h"
#include "display/displays.h"
#include "platform/toolkit.h"
#include "skin/front_panel.h"
#include "skin/front_panel_layout.h"
#include "skin/panel_tests/panel_test_support.h"
#include "tests/lib/player_kit.h"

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

// Opens the drawer, runs display ticks that move the meters, ticker and LCD, and
// checks after each that the X server itself shows every canvas's pixels, read back
// from it before the event loop has run again.
inline void expectServerShowsEachTicksCanvases()
{
    OnOpenClick();
    EXPECT_TRUE(runPassesUntil([] { return player.panelOpen == 1 && windowGeometry(Window::PlaylistWindow).height ==
                                                                          kPanelOpenHeight; },
                               5000ms));
    runPassesFor(200ms);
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

