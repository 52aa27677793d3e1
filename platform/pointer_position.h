// Where the pointer is on the screen, asked of the window system only when it may
// have moved: each loop pass wants it, and on X11 every question is a round trip
// to the server that wakes the player for nothing while the pointer rests.
#ifndef QUORVEL_POINTER_POSITION_H
#define QUORVEL_POINTER_POSITION_H

#include <QPoint>

// Starts watching the application's events on X11; call once the QApplication exists.
void startPointerWatch();

// The pointer's screen position, at most a quarter of a second old while no
// pointer, crossing or window-geometry event has arrived.
QPoint pointerScreenPosition();

#endif
