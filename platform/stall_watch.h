// Stretches of work on the GUI thread: while one lasts, the player answers nothing.
// With QUORVEL_STALL_LOG naming a file, every stretch longer than 50 ms is written
// there, not counting the time the thread waited for a processor other programs
// held: a loop pass (from taking its event to waiting for the next) or one event Qt
// delivers outside a pass (a display tick, a repaint). A drawer slide and the file
// dialog hold the thread on purpose and are left out.
#pragma once

#include <QApplication>

#include "app/ui_event.h"

// Call once the QApplication exists; does nothing unless QUORVEL_STALL_LOG is set.
void startStallWatch();
// The stretch going on now blocks by design (a slide, a dialog).
void excuseThisStretch();
// The main loop took an event and starts its pass / is back waiting for the next one.
void passBegins(const UiEvent &event);
void passEnds();

// Times every event it delivers while the stall watch runs.
class PlayerApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override;
};
