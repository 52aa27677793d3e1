/*
 * Helpers shared by the player-spine tests. createPlayerWindowsOnce uses a function-local flag, so
 * only its first call creates the player objects. takeEvents lets Qt deliver what is pending and
 * then drains the UiEvent queue, dropping OtherEvents and, unless asked, mouse moves. summarise
 * keeps only the fields tests compare, and describe prints them for failure messages.
 */
#include "app/tests/spine_test_support.h"

#include <QApplication>
#include <sstream>

#include "platform/toolkit.h"
#include "app/startup.h"

bool toolkitStarted = false;

void createPlayerWindowsOnce()
{
    static bool created = false;
    if (created)
        return;
    created = true;
    createPlayerObjects();
}

std::vector<UiEvent> takeEvents(bool keepMouseMoves)
{
    QApplication::processEvents();
    std::vector<UiEvent> events;
    while (std::optional<UiEvent> event = takePendingUiEvent()) {
        if (event->kind == EventKind::OtherEvent || (event->kind == EventKind::MouseMove && !keepMouseMoves))
            continue;
        events.push_back(*event);
    }
    return events;
}

std::vector<ExpectedEvent> summarise(const std::vector<UiEvent> &events)
{
    std::vector<ExpectedEvent> summary;
    for (const UiEvent &event : events)
        summary.push_back({event.kind, event.window, event.control, event.subType});
    return summary;
}

std::string describe(const std::vector<ExpectedEvent> &events)
{
    std::ostringstream text;
    for (const ExpectedEvent &event : events)
        text << "{kind " << static_cast<int>(event.kind) << ", window " << static_cast<int>(event.window)
             << ", control " << static_cast<int>(event.control) << ", subType " << static_cast<int>(event.subType)
             << "} ";
    return text.str();
}

QPoint centreOf(PixelRect rect)
{
    // Integer halving rounds down: x 10 with width 5 gives a centre x of 12.
    return QPoint(rect.x + rect.width / 2, rect.y + rect.height / 2);
}
