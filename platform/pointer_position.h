// Where the pointer is on the screen. Each loop pass wants it; on X11 it is taken from
// the pointer events that reach the player and, now and then, from a question to the
// server whose answer is collected later, so no pass ever waits on the X server.
#ifndef QUORVEL_POINTER_POSITION_H
#define QUORVEL_POINTER_POSITION_H

#include <QPoint>

// Starts watching the application's events on X11; call once the QApplication exists.
void startPointerWatch();

// The pointer's screen position; far off every screen while it is outside our windows.
QPoint pointerScreenPosition();

// How many of the X server's answers have set the position so far (0 off X11): a
// position at rest has been confirmed by the server once this has grown.
int pointerAnswersTaken();

#endif
