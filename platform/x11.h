// Everything the adapter asks of the X server itself; the rest of platform/ goes
// through Qt. Off X11 (the tests' offscreen platform) each answer comes from Qt.
#pragma once

#include <QPoint>

class QWindow;

bool onX11();

// Asks for the native window at a logical screen place even where Qt believes it already
// stands, so the request reaches the window manager after every earlier one. Nothing off X11.
void sendWindowPlace(QWindow *window, QPoint logical);

// Starts watching the application's events on X11; call once the QApplication exists.
void startPointerWatch();

// The pointer's screen position; far off every screen while it is outside our windows.
// It is taken from the pointer events that reach the player and, now and then, from a
// question to the server whose answer is collected later, so no caller waits on the server.
QPoint pointerScreenPosition();

// How many of the X server's answers have set the position so far (0 off X11): a
// position at rest has been confirmed by the server once this has grown.
int pointerAnswersTaken();

// Whether the left button is still down, asked of the X server itself and waiting for its
// answer, so a release that Qt has not read yet is known. True off X11, where Qt's word must do.
bool pointerLeftButtonHeld();
