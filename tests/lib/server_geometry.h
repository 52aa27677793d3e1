// For the tests on a real X server: where the server itself says a window stands
// (through xdotool), not Qt's idea of it.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "tests/lib/player_kit.h"

struct ServerGeometry {
    int x = -1, y = -1, width = -1, height = -1;
};

inline ServerGeometry serverGeometry(const QString &windowId)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", windowId});
    process.waitForFinished(5000);
    ServerGeometry geometry;
    for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split('\n')) {
        const QStringList pair = line.split('=');
        if (pair.size() != 2)
            continue;
        const int value = pair[1].toInt();
        if (pair[0] == "X")
            geometry.x = value;
        else if (pair[0] == "Y")
            geometry.y = value;
        else if (pair[0] == "WIDTH")
            geometry.width = value;
        else if (pair[0] == "HEIGHT")
            geometry.height = value;
    }
    return geometry;
}

// Whether the X server shows the window (mapped and not iconified).
inline bool viewableOnServer(const QString &windowId)
{
    QProcess process;
    process.start(QStringLiteral("xwininfo"), {"-id", windowId});
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput()).contains(QStringLiteral("Map State: IsViewable"));
}

// The X id of one of the player's windows, as xdotool and xwininfo take it.
inline QString windowId(Window window)
{
    return QString::number(test_kit::playerWindow(window)->winId());
}

inline ServerGeometry serverGeometry(Window window)
{
    return serverGeometry(windowId(window));
}

inline bool viewableOnServer(Window window)
{
    return viewableOnServer(windowId(window));
}
