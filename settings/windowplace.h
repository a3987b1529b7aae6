#pragma once

// Where a window stored in the settings file may go: coordinates a screen can hold, and a place
// on a screen rather than off every one.

#include <QList>
#include <QRect>
#include <QtGlobal>

namespace windowplace {

// The coordinates a stored place keeps: what an X server's window can take, so that a width
// or height worked out from two of them fits an int with room to spare.
constexpr int MaxCoordinate = 32767;
int clampedCoordinate(qint64 coordinate);

// The window's rectangle when it overlaps one of `screens`; otherwise moved onto the nearest
// one, its size cut to that screen's. Unchanged when no screen is known. An empty rectangle
// counts as its top left point.
QRect ontoScreens(const QRect& window, const QList<QRect>& screens);

} // namespace windowplace
